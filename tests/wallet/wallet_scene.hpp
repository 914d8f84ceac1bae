/*
 * Builds scene JSON in which one HUD object carries the animator, the sound source and the display
 * behaviour. The display's references are paths into the same scene, so renaming an object means
 * changing them too. Both labels start as "?", which no refresh can produce.
 */
#pragma once
// A small scene with a wallet and its display, as the game's scenes hold them.

#include <string>

namespace cityline::testing {

// The text is spliced in after the last object of the array, so a non-empty extraObjects must
// begin with a comma, as in , {"name": "Extra"}.
inline std::string walletScene(const std::string& extraObjects = "") {
    return R"({
  "animators": {"WalletPulse": {"default": "idle", "states": [
      {"name": "idle"}, {"name": "bigsmall", "duration": 0.5, "next": "idle"}]}},
  "objects": [
    {"name": "Wallet", "components": [{"type": "Money"}]},
    {"name": "Canvas", "children": [
      {"name": "HUD", "components": [
        {"type": "Animator", "controller": "WalletPulse"},
        {"type": "SoundSource"},
        {"type": "Money_kanchox", "VoskiTxt": "Canvas/HUD/Coins", "AdamandTxt": "Canvas/HUD/Diamonds",
         "VoskiText": "Canvas/HUD/Coins", "AnimVoskiMecanal": "Canvas/HUD", "Cash": "Canvas/HUD"}],
       "children": [
        {"name": "Coins", "components": [{"type": "TextLabel", "text": "?"}]},
        {"name": "Diamonds", "components": [{"type": "TextLabel", "text": "?"}]}]}]})" +
           extraObjects + R"(
  ]})";
}

}  // namespace cityline::testing
