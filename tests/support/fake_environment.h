// Variables of the test's own for code that reads the environment through
// a lookup function (`const char* (*)(const char*)`): `fakeVariables` holds
// them, `fakeVariable` is the lookup to pass; nothing else is set.
#pragma once

#include <map>
#include <string>

namespace gourdfray::testing {

inline std::map<std::string, std::string> fakeVariables;

inline const char* fakeVariable(const char* name) {
    const auto at = fakeVariables.find(name);
    return at == fakeVariables.end() ? nullptr : at->second.c_str();
}

}  // namespace gourdfray::testing
