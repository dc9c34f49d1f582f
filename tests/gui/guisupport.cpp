#include "guisupport.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>

namespace guitest {
namespace {

std::wstring fromenv(const wchar_t* name) {
    wchar_t value[2048] = {};
    if (!GetEnvironmentVariableW(name, value, 2048)) return {};
    std::wstring path = value;
    // Unix paths from the test command map to Wine's drive Z:.
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

}  // namespace

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring builddir() { return fromenv(L"WREN_BUILD_DIR"); }
std::wstring sourcedir() { return fromenv(L"WREN_SOURCE_DIR"); }

std::wstring workdir(const std::wstring& name) {
    std::wstring folder = builddir() + L"\\tests\\gui\\work";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\" + name;
    removetree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::vector<std::uint8_t> readbytes(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return bytes;
    std::uint8_t block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

bool writebytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool fileexists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void removetree(const std::wstring& path) {
    if (!fileexists(path)) return;
    std::wstring list = path + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationW(&operation);
}

wren::tsetupconfig product(const std::string& name, const std::string& version, const std::string& exename,
                           const std::u16string& defaultfolder) {
    wren::tsetupconfig config;
    wren::initconfig(config);
    config.productname.assign(name);
    config.version.assign(version);
    config.exename.assign(exename);
    wren::setarraytext(config.defaultfolder, defaultfolder);
    wren::setarraytext(config.startmenufolder, u"\\" + std::u16string(name.begin(), name.end()));
    return config;
}

std::vector<std::uint8_t> noise(std::uint32_t seed, std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

wren::tpackentry entry(const std::u16string& folder, const std::u16string& name,
                       const std::vector<std::uint8_t>& data, std::uint8_t selector) {
    wren::tpackentry result;
    result.relfolder = folder;
    result.filename = name;
    result.data = data;
    result.selector = selector;
    return result;
}

std::vector<wren::tpackentry> samplefiles(const std::u16string& exename, std::uint8_t selector) {
    std::vector<wren::tpackentry> files;
    files.push_back(entry(u"", exename, readbytes(builddir() + L"\\sample\\wrensample.exe"), selector));
    files.push_back(entry(u"", u"readme.txt", readbytes(sourcedir() + L"\\sample\\readme.txt"), selector));
    std::string changes = "Changes of the sample product.\r\n";
    files.push_back(entry(u"\\docs", u"changes.txt", std::vector<std::uint8_t>(changes.begin(), changes.end()),
                          selector));
    return files;
}

std::wstring bulkname(int i) { return L"part" + std::to_wstring(1000 + i) + L".bin"; }

wren::tsetupimage bulkimage(const wren::tsetupconfig& config, int count, std::size_t size) {
    wren::tsetupimage image;
    image.config = config;
    image.options.compress = false;
    for (int i = 0; i < count; ++i) {
        std::wstring name = bulkname(i);
        image.entries.push_back(entry(u"", std::u16string(name.begin(), name.end()), noise(static_cast<std::uint32_t>(i), size)));
    }
    return image;
}

std::wstring buildsetup(const std::wstring& folder, wren::tsetupimage image) {
    image.stub = readbytes(builddir() + L"\\setup\\wrenlow.exe");
    std::wstring path = folder + L"\\setup.exe";
    std::string narrow(path.begin(), path.end());
    std::string error;
    if (image.stub.empty() || !wren::writesetupfile(image, narrow, error)) return {};
    return path;
}

std::vector<unsigned long> processesnamed(const wchar_t* exe) {
    std::vector<unsigned long> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process))
        if (lstrcmpiW(process.szExeFile, exe) == 0) found.push_back(process.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

void endprocess(unsigned long id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) result += c < 128 ? static_cast<char>(c) : '?';
    return result;
}

namespace {
int failed = 0;
}

void step(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failed;
}

int failedsteps() { return failed; }

bool opendestination(guidriver::twizard& wizard, const std::wstring& setup) {
    return wizard.start(setup, L"") && wizard.waitform() && wizard.click(formid::next) &&
           wizard.waitfor([&] { return activepage(wizard) == "destination"; });
}

std::string activepage(const guidriver::twizard& wizard) {
    struct tpage {
        int id;
        const char* name;
    };
    static const tpage pages[] = {
        {formid::welcomepage, "welcome"},         {formid::licensepage, "license"},
        {formid::destinationpage, "destination"}, {formid::installingpage, "installing"},
        {formid::finishpage, "finish"},           {formid::uninstallfinishpage, "uninstallfinish"},
    };
    std::string found = "none";
    for (const tpage& page : pages) {
        if (wizard.visible(page.id)) found = found == "none" ? page.name : "several";
    }
    return found;
}

std::string buttons(const guidriver::twizard& wizard) {
    std::string states;
    for (int id : {formid::back, formid::next, formid::cancel, formid::finish})
        states += !wizard.visible(id) ? 'H' : wizard.enabled(id) ? 'E' : 'D';
    return states;
}

}  // namespace guitest
