// SPDX-License-Identifier: MIT
#pragma once
// SLOPE_LEAK_CHECK is 1 in a build with AddressSanitizer, which checks for leaks once the
// program ends normally, and 0 otherwise.

#if defined(__SANITIZE_ADDRESS__)
#define SLOPE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLOPE_LEAK_CHECK 1
#endif
#endif
#ifndef SLOPE_LEAK_CHECK
#define SLOPE_LEAK_CHECK 0
#endif
