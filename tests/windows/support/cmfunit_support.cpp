#include "support/cmfunit_support.h"

#include <windows.h>

#include <vector>

namespace cmfunittest {

tforcedversion::tforcedversion(bool atleast50, bool atleast52) : saved_(wren::testseams) {
    wren::testseams.forceversion = true;
    wren::testseams.atleast50 = atleast50;
    wren::testseams.atleast52 = atleast52;
}

tforcedversion::~tforcedversion() { wren::testseams = saved_; }

tsavedoptionals::tsavedoptionals() : saved_(wren::optionalfunctions) {}
tsavedoptionals::~tsavedoptionals() { wren::optionalfunctions = saved_; }

void removetree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removetree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

std::wstring freshfolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"wren-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    removetree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string readwhole(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void writewhole(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

}  // namespace cmfunittest
