#pragma once
// Misuse that would deadlock or corrupt the queues stops the program with a message naming the mistake,
// in every build type: a silent hang is worse to debug than an abort.

namespace dispatch::detail {

[[noreturn]] void misuse(const char* mistake);

}  // namespace dispatch::detail
