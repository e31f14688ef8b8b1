#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What a process holds, read from /proc: "self" for this one, or a process id in decimal.
namespace tixing::testing {

// Its threads (/proc/<pid>/task); 0 once it has gone.
std::size_t threadCount(const std::string& pid = "self");
// Its open file descriptors (/proc/<pid>/fd): files, sockets and with them its X connections, and
// eventfds; 0 once it has gone.
std::size_t openFileCount(const std::string& pid = "self");
// Each of its threads as "id state where cpu": its state letter (R running, S sleeping, D waiting
// on a device, ...), the kernel function it sleeps in, and the clock ticks it has run; for a failure
// to tell a process that spins from one that waits. Empty once it has gone.
std::string threadStates(const std::string& pid = "self");
// Its resident memory (VmRSS) in MiB; nothing once it has gone.
std::optional<double> residentMebibytes(const std::string& pid = "self");
// Its proportional set size (Pss) in MiB: the pages it shares with other processes, libraries above
// all, counted in part; nothing once it has gone.
std::optional<double> proportionalMebibytes(const std::string& pid = "self");

}  // namespace tixing::testing
