#pragma once
// A header of the source tree outside the game's folders, which names nothing of the engine.
inline constexpr int kOutsideTheGame = 1;
