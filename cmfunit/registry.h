// Registry helpers: one value read, or one key tree deleted, per call. A
// read that gives the fallback, or a key that could not be deleted, leaves
// the reason in lastfailure() (failure.h).
#pragma once

#include <windows.h>

#include <string>

namespace wren {

std::string readhkcu(const std::string& key, const char* name, const char* fallback);
std::string readhkcr(const std::string& key, const char* name, const char* fallback);
std::string readhklm(const std::string& key, const char* name, const char* fallback);
// Deletes key below root with every subkey, deepest first; a missing key is
// no error.
void deletekeytree(HKEY root, const std::string& key);
// Deletes one value of key, then the keys it leaves empty (deleteemptykeys,
// up to top); a missing key or value is no error.
void deletevalue(HKEY root, const std::string& key, const char* name, const std::string& top);
// Deletes key, then each key above it that lies below top (a key name ending
// in a backslash), for as long as the key holds no value and no subkey.
void deleteemptykeys(HKEY root, std::string key, const std::string& top);

}  // namespace wren
