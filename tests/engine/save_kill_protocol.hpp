#pragma once
// The lines save_writer prints, shared with the test that kills it.

#include <cstddef>
#include <string_view>

namespace engine::save_kill {

constexpr std::string_view kReadyPrefix = "ready ";
constexpr std::string_view kCheckpointLine = "checkpoint\n";
constexpr std::string_view kCheckpointedLine = "checkpointed\n";
constexpr std::string_view kProblemLine = "problem\n";
constexpr std::string_view kFailedLine = "failed\n";

// Flushes the writer lets wait for the disk at most.
constexpr std::size_t kMaxInFlight = 8;

}  // namespace engine::save_kill
