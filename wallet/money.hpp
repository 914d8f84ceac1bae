#pragma once
// The player's wallet: coins, diamonds and the four shop cars owned, shared by every scene and
// mirrored in stored settings. A Money behaviour loads it when it wakes and saves coins and diamonds,
// with a flush, on every frame.

#include <cstdint>

#include "platform/binder.hpp"

namespace game {

class Money : public platform::Behaviour {
public:
    static inline std::int32_t money = 0;
    static inline std::int32_t diamond = 0;
    static inline std::int32_t car1 = 0;
    static inline std::int32_t car2 = 0;
    static inline std::int32_t car3 = 0;
    static inline std::int32_t car4 = 0;

    // The wallet saves last among the per-frame hooks, so a change made in any hook of a frame,
    // a scene change's included, is stored by that frame's save.
    static constexpr int kExecutionOrder = 1000;

    static void bind(platform::Binder<Money>& b);
    static void resetStatics();

    // Adds `amount` to a wallet total. A total that would pass the 32-bit range stays at its end
    // instead of wrapping round to the other sign.
    static void add(std::int32_t& total, std::int32_t amount);

    void onWake() override;
    void onFrame() override;
};

}  // namespace game
