#pragma once

// The text of the exception a call throws, for tables of expected messages.

#include <exception>
#include <functional>
#include <string>

namespace tavlo::test {

inline std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace tavlo::test
