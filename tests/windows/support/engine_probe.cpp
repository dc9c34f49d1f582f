#include "support/engine_probe.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cmfunit/handles.h"
#include "cmfunit/testseams.h"
#include "support/cmfunit_support.h"
#include "setupdata/setupdata.h"

namespace enginetest {

std::wstring ownpath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

std::vector<std::uint8_t> ownimage() { return readbytes(ownpath()).value_or(std::vector<std::uint8_t>{}); }

std::wstring builtfile(const std::string& relative) {
    const char* dir = std::getenv("WREN_BUILD_DIR");
    std::wstring path = L"Z:" + widen(std::string(dir ? dir : ".") + "/" + relative);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::vector<std::uint8_t> stubimage() {
    auto sample = readbytes(builtfile("sample/wrensample.exe"));
    return sample ? *sample : ownimage();
}

wren::tsetupconfig productconfig(const std::string& productname, const std::string& exename,
                                 const std::wstring& startmenufolder) {
    wren::tsetupconfig c;
    wren::initconfig(c);
    c.productname.assign(productname);
    c.exename.assign(exename);
    c.version.assign("1.0");
    wren::setarraytext(c.startmenufolder, std::u16string(startmenufolder.begin(), startmenufolder.end()));
    wren::setarraytext(c.defaultfolder, std::u16string(startmenufolder.begin(), startmenufolder.end()));
    return c;
}

bool writesetup(const wren::tsetupimage& image, const std::wstring& path, wren::tsetupconfig& stored) {
    std::string error;
    const std::string narrow(path.begin(), path.end());  // test paths are ASCII
    if (!wren::writesetupfile(image, narrow, error)) {
        ADD_FAILURE() << "writesetupfile: " << error;
        return false;
    }
    wren::tstdiosource source;
    wren::tsetupdata data;
    if (!source.open(narrow) || wren::findsetupdata(source, 0, data) != wren::tloadresult::ok) {
        ADD_FAILURE() << "the written setup file has no readable record";
        return false;
    }
    stored = data.config;
    return true;
}

wren::tpackentry memoryentry(const std::u16string& relfolder, const std::u16string& filename,
                             const std::vector<std::uint8_t>& data, std::uint8_t attributes) {
    wren::tpackentry e;
    e.relfolder = relfolder;
    e.filename = filename;
    e.data = data;
    e.attributes = attributes;
    return e;
}

std::vector<std::uint8_t> noisebytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

std::vector<std::uint8_t> textbytes(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"wren ", "sample ", "install ", "folder ", "service ", "value ",
                                        "shortcut ", "archive ", "chunk ", "\r\n"};
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::uint32_t x = seed * 2654435761u + 1;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        for (const char* w = words[(x >> 16) % 10]; *w && out.size() < size; ++w)
            out.push_back(static_cast<std::uint8_t>(*w));
    }
    return out;
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring widen(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring freshfolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"wrenengine-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    removetree(path);
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

void removetree(const std::wstring& path) { cmfunittest::removetree(path); }

bool fileexists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::vector<std::uint8_t>> readbytes(const std::wstring& path) {
    wren::townedfile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    if (!f) return std::nullopt;
    LARGE_INTEGER size;
    GetFileSizeEx(f.get(), &size);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1 << 24));
        if (!ReadFile(f.get(), out.data() + done, want, &got, nullptr) || got == 0) break;
        done += got;
    }
    if (done != out.size()) return std::nullopt;
    return out;
}

DWORD attributesof(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

std::optional<std::string> regvalue(HKEY root, const std::string& key, const std::string& name) {
    wren::townedkey k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, k.receive()) != ERROR_SUCCESS) return std::nullopt;
    char buffer[4096];
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LONG r = RegQueryValueExA(k.get(), name.empty() ? nullptr : name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer), &size);
    if (r != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    buffer[size] = '\0';
    return std::string(buffer);
}

bool regkeyexists(HKEY root, const std::string& key) {
    wren::townedkey k;
    return RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, k.receive()) == ERROR_SUCCESS;
}

namespace {

// Runs a program with its output captured; nothing when it cannot start.
std::optional<std::string> capture(const wchar_t* program, std::wstring commandline) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    wren::townedhandle readend, writeend;
    if (!CreatePipe(readend.receive(), writeend.receive(), &sa, 0)) return std::nullopt;
    SetHandleInformation(readend.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeend.get();
    si.hStdError = writeend.get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(program, &commandline[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &si, &pi);
    writeend.close();  // the child holds its own copy; reading ends when it exits
    if (!started) return std::nullopt;
    wren::townedhandle process(pi.hProcess), thread(pi.hThread);
    std::string out;
    char buffer[4096];
    DWORD got;
    while (ReadFile(readend.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    WaitForSingleObject(process.get(), 60000);
    return out;
}

}  // namespace

std::optional<std::string> regquery(const std::string& rootandkey, const std::string& name) {
    std::wstring cmd = L"reg.exe query \"" + widen(rootandkey) + L"\" " + (name.empty() ? L"/ve" : L"/v \"" + widen(name) + L"\"");
    auto out = capture(nullptr, cmd);
    if (!out) return std::nullopt;
    // "    NAME    REG_SZ    VALUE" on a line of its own.
    std::size_t at = out->find("REG_SZ");
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = out->find_first_not_of(' ', at + 6);
    std::size_t end = out->find_first_of("\r\n", at);
    if (start == std::string::npos || start > end) return std::string();
    return out->substr(start, end - start);
}

std::optional<tlink> readlink(const std::wstring& path) {
    wren::tcomscope com;
    std::optional<tlink> result;
    wren::tcomptr<IShellLinkW> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   wren::comout(link)))) {
        wren::tcomptr<IPersistFile> file;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, wren::comout(file)))) {
            if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
                wchar_t buffer[1024];
                tlink l;
                if (SUCCEEDED(link->GetPath(buffer, 1024, nullptr, SLGP_RAWPATH))) l.target = buffer;
                if (SUCCEEDED(link->GetArguments(buffer, 1024))) l.arguments = buffer;
                if (SUCCEEDED(link->GetDescription(buffer, 1024))) l.description = buffer;
                if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) l.workingfolder = buffer;
                result = l;
            }
        }
    }
    return result;
}

namespace {

std::string unixpath(const std::wstring& path) {
    using tunixname = char*(CDECL*)(LPCWSTR);
    auto unixname = reinterpret_cast<tunixname>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixname) return {};
    char* name = unixname(path.c_str());
    if (!name) return {};
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::string shellquoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::optional<std::map<std::string, std::string>> lnkinfo(const std::wstring& path) {
    // lnkinfo is a Linux program: Wine starts it, but hands it neither the
    // pipes of a Windows parent nor a handle that waits for its end. A shell
    // writes the report to a scratch file and renames it when complete.
    wchar_t temp[MAX_PATH], reportfile[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"lnk", 0, reportfile);
    DeleteFileW(reportfile);
    const std::wstring scratchfile = std::wstring(reportfile) + L".part";
    const std::string link = unixpath(path), report = unixpath(reportfile), scratch = unixpath(scratchfile);
    if (link.empty() || report.empty() || !fileexists(L"Z:\\usr\\bin\\lnkinfo")) return std::nullopt;
    std::string script = "/usr/bin/lnkinfo " + shellquoted(link) + " > " + shellquoted(scratch) + " 2>&1; mv " +
                         shellquoted(scratch) + " " + shellquoted(report);
    std::wstring cmd = L"sh -c \"" + widen(script) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::nullopt;
    wren::townedhandle process(pi.hProcess), thread(pi.hThread);  // the report file tells the end
    const DWORD start = GetTickCount();
    while (!fileexists(reportfile) && GetTickCount() - start < 30000) Sleep(20);
    auto bytes = readbytes(reportfile);
    DeleteFileW(reportfile);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    std::map<std::string, std::string> fields;
    std::size_t section = text.find("Link information:");
    if (section == std::string::npos) return std::nullopt;
    std::size_t end = text.find("\n\n", section);
    std::size_t pos = text.find('\n', section) + 1;
    while (pos < end) {
        std::size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(0, key.find_first_not_of("\t "));
        key.erase(key.find_last_not_of("\t ") + 1);
        fields[key] = line.substr(colon + 2);
    }
    return fields;
}

tservice queryservice(const std::wstring& name) {
    tservice s;
    wren::townedservice manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return s;
    wren::townedservice service(
        OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (service) {
        s.exists = true;
        std::vector<std::uint8_t> buffer(8192);
        DWORD needed = 0;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size()), &needed)) {
            s.program = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
            s.starttype = config->dwStartType;
            s.servicetype = config->dwServiceType;
            s.account = config->lpServiceStartName ? config->lpServiceStartName : L"";
        }
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service.get(), &status)) s.state = status.dwCurrentState;
    }
    return s;
}

bool waitservicestate(const std::wstring& name, DWORD state, DWORD timeoutms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (queryservice(name).state == state) return true;
        if (GetTickCount() - start > timeoutms) return false;
        Sleep(50);
    }
}

void dropservice(const std::wstring& name) {
    {
        wren::townedservice manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return;
        wren::townedservice service(OpenServiceW(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
        if (service) {
            SERVICE_STATUS status;
            ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
            DeleteService(service.get());
        }
    }
    // A running service goes only once it has stopped.
    const DWORD start = GetTickCount();
    while (queryservice(name).exists && GetTickCount() - start < 15000) Sleep(50);
}

tshortwaits::tshortwaits(double scale) : saved_(wren::testseams.waitscale) { wren::testseams.waitscale = scale; }
tshortwaits::~tshortwaits() { wren::testseams.waitscale = saved_; }

}  // namespace enginetest
