// Every helper family keeps the Windows error of its last failure: each row
// makes one helper fail for real under Wine and reads back which call failed
// and with which code.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <thread>

#include "cmfunit/failure.h"
#include "cmfunit/files.h"
#include "cmfunit/handles.h"
#include "cmfunit/optional.h"
#include "cmfunit/registry.h"
#include "cmfunit/services.h"
#include "cmfunit/shell.h"
#include "cmfunit/shortcut.h"
#include "cmfunit/strings.h"
#include "installengine/regwriter.h"
#include "installengine/serviceaccount.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;

// Each test gets a fresh folder and an HKCU key name unique to this process. Both are removed
// before and after every test, so a row that creates files or keys starts empty and leaves nothing
// behind.
class HelperFailures : public ::testing::Test {
protected:
    // bindoptionalfunctions runs once for the whole suite, before any row calls a helper.
    static void SetUpTestSuite() { bindoptionalfunctions(); }
    void SetUp() override {
        root = cmfunittest::freshfolder(L"failures");
        // Deleting the key first clears anything a stopped run with the same process id left
        // behind. The result is ignored, so a missing key is fine.
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }
    void TearDown() override {
        cmfunittest::removetree(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }

    std::wstring root;
    // The process id in the name keeps test processes that run at the same time from sharing one
    // key.
    const std::string key = "Software\\WrenlowTest-failures-" + std::to_string(GetCurrentProcessId());
};

// One row holds the helper's name for the trace, the action that makes it fail, and the call and
// code the failure record must then hold.
struct tcase {
    const char* helper;
    // Makes the helper fail; false when it did not report the failure.
    std::function<bool(const std::wstring& root, const std::string& key)> fail;
    tcall call;
    // A 32-bit field holds both Win32 error codes and HRESULTs; the createshortcut row needs the
    // HRESULT.
    std::uint32_t code;
};

// The result of createshortcut is not used here. Whether the link file exists afterwards decides
// the row.
bool shortcutsaved(const std::wstring& link) {
    createshortcut({L"C:\\windows\\notepad.exe", L"", L"note", L"C:\\windows"}, link);
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(HelperFailures, EachHelperKeepsTheCodeOfItsFailure) {
    const tcase cases[] = {
        // Files.
        {"openread", [](const std::wstring& r, const std::string&) {
             tfilehandle f;
             // The folder is fresh, so "missing" never exists there.
             return openread(f, r + L"\\missing");
         }, tcall::createfile, ERROR_FILE_NOT_FOUND},
        {"createwrite", [](const std::wstring& r, const std::string&) {
             tfilehandle f;
             // A '?' is not allowed in a Windows file name, so CreateFile itself refuses the path.
             return createwrite(f, r + L"\\bad?name");
         }, tcall::createfile, ERROR_INVALID_NAME},
        {"filewrite", [](const std::wstring& r, const std::string&) {
             cmfunittest::writewhole(r + L"\\in.txt", "x");
             tfilehandle f;
             // The handle comes from openread, so the open succeeds and the failure lands on
             // WriteFile.
             return openread(f, r + L"\\in.txt") && filewrite(f, "y", 1);
         }, tcall::writefile, ERROR_ACCESS_DENIED},
        {"removedir", [](const std::wstring& r, const std::string&) {
             forcedirs(r + L"\\full\\inner");
             // forcedirs leaves "inner" inside "full", so RemoveDirectory refuses a folder that is
             // not empty.
             return removedir(r + L"\\full");
         }, tcall::removedirectory, ERROR_DIR_NOT_EMPTY},
        {"removefile", [](const std::wstring& r, const std::string&) { return removefile(r + L"\\missing"); },
         tcall::deletefile, ERROR_FILE_NOT_FOUND},
        // Registry.
        {"readhkcu key", [](const std::wstring&, const std::string& k) {
             // readhkcu signals failure by returning the fallback. Comparing against it turns that
             // failure into false.
             return readhkcu(k + "\\missing", "v", "fallback") != "fallback";
         }, tcall::regopenkeyex, ERROR_FILE_NOT_FOUND},
        {"readhkcu value", [](const std::wstring&, const std::string& k) {
             tregwriter(HKEY_CURRENT_USER).writestring(k, "text", "x");
             return readhkcu(k, "missing", "fallback") != "fallback";
         }, tcall::regqueryvalueex, ERROR_FILE_NOT_FOUND},
        {"readhkcu number", [](const std::wstring&, const std::string& k) {
             townedkey h;
             const DWORD number = 7;
             // The value goes in directly through the registry API as REG_DWORD. The row expects
             // readhkcu to refuse that type with ERROR_UNSUPPORTED_TYPE.
             RegCreateKeyExA(HKEY_CURRENT_USER, k.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.receive(),
                             nullptr);
             RegSetValueExA(h.get(), "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
             return readhkcu(k, "number", "fallback") != "fallback";
         }, tcall::regqueryvalueex, ERROR_UNSUPPORTED_TYPE},
        {"deletekeytree", [](const std::wstring&, const std::string& k) {
             deletekeytree(HKEY_CURRENT_USER, k + "\\missing");
             // The row returns false itself; only the failure record shows what deletekeytree met.
             return false;
         }, tcall::regdeletekey, ERROR_FILE_NOT_FOUND},
        {"tregwriter", [](const std::wstring&, const std::string& k) {
             // Below a volatile key the registry refuses a lasting one.
             townedkey h;
             // The parent is created volatile so that the lasting child tregwriter asks for below
             // it is refused.
             RegCreateKeyExA(HKEY_CURRENT_USER, (k + "\\volatile").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, h.receive(), nullptr);
             return tregwriter(HKEY_CURRENT_USER).writestring(k + "\\volatile\\lasting", "v", "x");
         }, tcall::regcreatekeyex, ERROR_CHILD_MUST_BE_VOLATILE},
        // Services.
        {"servicestart", [](const std::wstring&, const std::string&) { return servicestart("WrenNoSuchService"); },
         tcall::openservice, ERROR_SERVICE_DOES_NOT_EXIST},
        {"servicedelete", [](const std::wstring&, const std::string&) { return servicedelete("WrenNoSuchService"); },
         tcall::openservice, ERROR_SERVICE_DOES_NOT_EXIST},
        {"servicecreate", [](const std::wstring&, const std::string&) {
             // A service every system has; its registration stays as it is.
             return servicecreate("RpcSs", L"C:\\nothing.exe", "LocalSystem", L"");
         }, tcall::createservice, ERROR_SERVICE_EXISTS},
        // Account.
        {"grantlogonrights", [](const std::wstring&, const std::string&) {
             // No system maps this account name, so LookupAccountName fails before any right is
             // touched.
             return grantlogonrights("WrenNoSuchAccount");
         }, tcall::lookupaccountname, ERROR_NONE_MAPPED},
        // Shell link and process.
        {"createshortcut", [](const std::wstring& r, const std::string&) {
             // The folder in the path does not exist, so IPersistFile::Save returns an HRESULT.
             // The record keeps that value, which is why the expected code goes through
             // HRESULT_FROM_WIN32.
             return shortcutsaved(r + L"\\no such folder\\x.lnk");
         }, tcall::persistfilesave, static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))},
        {"shellrun", [](const std::wstring& r, const std::string&) {
             shellrun(toansi(r + L"\\missing.exe"));
             // As with deletekeytree, shellrun's own result is not used; the record decides the
             // row.
             return false;
         }, tcall::shellexecute, ERROR_FILE_NOT_FOUND},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.helper);
        // Clearing first keeps a code left by an earlier row from passing for this row's failure.
        clearlastfailure();
        EXPECT_FALSE(c.fail(root, key));
        const tfailure failure = lastfailure();
        EXPECT_STREQ(callname(failure.call), callname(c.call));
        // The recorded call's name is printed so a wrong code also shows where it came from.
        EXPECT_EQ(failure.code, c.code) << callname(failure.call);
    }
}

TEST_F(HelperFailures, ASuccessLeavesTheRecordAndEachThreadHasItsOwn) {
    tfilehandle file;
    clearlastfailure();
    EXPECT_EQ(lastfailure().code, 0u);
    EXPECT_EQ(lastfailure().call, tcall::none);
    EXPECT_FALSE(openread(file, root + L"\\missing"));
    // The create succeeds after the failed open. A success must not clear the record, so it still
    // holds the open's ERROR_FILE_NOT_FOUND.
    ASSERT_TRUE(createwrite(file, root + L"\\present"));
    EXPECT_EQ(lastfailure().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND)) << "kept across a success";

    tfailure other;
    // The new thread reads its own record before it fails, so it must see an empty one. Its
    // servicestart failure must also leave this thread's CreateFile record unchanged.
    std::thread([&] {
        other = lastfailure();
        servicestart("WrenNoSuchService");
    }).join();
    EXPECT_EQ(other.code, 0u) << "another thread starts with none";
    EXPECT_EQ(lastfailure().call, tcall::createfile) << "another thread's failure is its own";
}

TEST(FailureText, CallsAreNamedAndCodesExplained) {
    // tcall::none maps to the empty name, as does the value just past shfileoperation.
    EXPECT_STREQ(callname(tcall::none), "");
    EXPECT_STREQ(callname(tcall::createfile), "CreateFile");
    EXPECT_STREQ(callname(tcall::persistfilesave), "IPersistFile::Save");
    EXPECT_STREQ(callname(tcall::shfileoperation), "SHFileOperation");
    EXPECT_STREQ(callname(tcall::flushfilebuffers), "FlushFileBuffers");
    EXPECT_STREQ(callname(tcall::regopenkeyex), "RegOpenKeyEx");
    EXPECT_STREQ(callname(tcall::systemfunction036), "SystemFunction036");
    EXPECT_STREQ(callname(static_cast<tcall>(static_cast<int>(tcall::shfileoperation) + 1)), "");

    // failuretext returns the system's message for a code. Different codes give different texts,
    // and the trailing newline is removed.
    EXPECT_FALSE(failuretext(ERROR_FILE_NOT_FOUND).empty());
    EXPECT_NE(failuretext(ERROR_FILE_NOT_FOUND), failuretext(ERROR_ACCESS_DENIED));
    const std::wstring text = failuretext(ERROR_SERVICE_DOES_NOT_EXIST);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), L'\n');
    // A code the system has no message for gives empty text.
    EXPECT_TRUE(failuretext(0xFFFFFFF0u).empty()) << "no text for a code the system does not know";
}

}  // namespace
