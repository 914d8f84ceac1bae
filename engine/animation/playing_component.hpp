#pragma once
// What the frame asks of an engine component that plays something (a sound, clips, an effect, a
// state machine): to start when its object is shown, if set to play on wake; to stop when its
// object is hidden; to move on with the frame's scaled time; and how many times it was played.

namespace engine {

class PlayingComponent {
public:
    virtual ~PlayingComponent() = default;
    // The object became active in the hierarchy.
    virtual void objectShown() {}
    // The object stopped being active in the hierarchy.
    virtual void objectHidden() {}
    // Scaled time moved on by `seconds`, after the frame's per-frame hooks; called only while the
    // component is enabled on an active object.
    virtual void advance(float /*seconds*/) {}
    // The play requests that were carried out.
    virtual int playCount() const = 0;
};

}  // namespace engine
