// Runs a piece of a test under a limit on the process's address space, for the tests of what
// large inputs cost: the limit lies well above what the code should need and well below what a
// fault makes it take, so the outcome does not depend on timing or on the machine.
#pragma once

#include <cstddef>
#include <functional>

// True when the build's sanitizers reserve address space of their own, where no limit applies.
bool address_space_is_reserved();

// Sets the limit to the address space in use now plus extra bytes, then calls body and exits
// with status 0; a body that runs out of memory ends otherwise. Meant for EXPECT_EXIT, which
// runs it in a child process.
[[noreturn]] void run_with_room(std::size_t extra, const std::function<void()>& body);
