// Registry helpers against Wine's registry.
#include <gtest/gtest.h>

#include <windows.h>

#include "cmfunit/registry.h"

namespace {

using namespace wren;

void setvalue(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS)
        << key;
    // A failed ASSERT here only returns from this helper, not from the calling test.
    ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
}

void settext(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    // The size counts the terminating zero, so "abc" is stored as 4 bytes.
    setvalue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool keyexists(HKEY root, const std::string& key) {
    HKEY k = nullptr;
    // Opening with KEY_READ, so the check itself never creates the key.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// A key of this test below Software, removed again at the end.
class RegistryHelpers : public ::testing::Test {
protected:
    // Each test starts by removing any user key left by an earlier process with the same id;
    // TearDown then clears all three roots.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str()); }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, base.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, classkey.c_str());
    }

    // The process id in both names keeps concurrent runs from sharing keys.
    const std::string base = "Software\\WrenlowTest-cmfunit-" + std::to_string(GetCurrentProcessId());
    const std::string classkey = ".wrencmf" + std::to_string(GetCurrentProcessId());
};

TEST_F(RegistryHelpers, ReadsTextOrTheDefault) {
    settext(HKEY_CURRENT_USER, base, "Path", "C:\\Program Files\\Product");
    settext(HKEY_CURRENT_USER, base, "", "default value");
    settext(HKEY_CURRENT_USER, base, "Empty", "");
    settext(HKEY_CURRENT_USER, base, "Letter", "caf\xe9");
    // 13 bytes: "before", the embedded zero, "after" and the final zero; the case table expects
    // the reader to stop at the first zero.
    setvalue(HKEY_CURRENT_USER, base, "Cut", REG_SZ, "before\0after", 13);
    // 15 bytes: 14 characters plus the zero; the case table expects the text back unexpanded.
    setvalue(HKEY_CURRENT_USER, base, "Expand", REG_EXPAND_SZ, "%SystemRoot%\\x", 15);
    DWORD number = 7;
    setvalue(HKEY_CURRENT_USER, base, "Number", REG_DWORD, &number, sizeof number);
    setvalue(HKEY_CURRENT_USER, base, "Binary", REG_BINARY, "abc", 3);
    // 3 bytes with no terminating zero; the reader is still expected to return "abc".
    setvalue(HKEY_CURRENT_USER, base, "Unterminated", REG_SZ, "abc", 3);

    // Value types other than text give the fallback, as do a missing value and a missing key;
    // "Letter" checks that a byte above 0x7F survives the read.
    const struct {
        std::string key;
        std::string name;
        std::string fallback;
        std::string want;
    } cases[] = {
        {base, "Path", "x", "C:\\Program Files\\Product"},
        {base, "", "x", "default value"},
        {base, "Empty", "x", ""},
        {base, "Letter", "", "caf\xe9"},
        {base, "Cut", "", "before"},
        {base, "Expand", "", "%SystemRoot%\\x"},
        {base, "Missing", "fallback", "fallback"},
        {base + "\\NoKey", "Path", "fallback", "fallback"},
        {base + "\\NoKey", "Path", "", ""},
        {base, "Number", "not text", "not text"},
        {base, "Binary", "not text", "not text"},
        {base, "Unterminated", "", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(readhkcu(c.key, c.name.c_str(), c.fallback.c_str()), c.want) << c.key << " / " << c.name;

    // Reading never creates the key.
    EXPECT_FALSE(keyexists(HKEY_CURRENT_USER, base + "\\NoKey"));
}

TEST_F(RegistryHelpers, EachReaderHasItsRoot) {
    settext(HKEY_LOCAL_MACHINE, base, "Where", "machine");
    settext(HKEY_CURRENT_USER, base, "Where", "user");
    settext(HKEY_CLASSES_ROOT, classkey, "", "Wren.Document");
    EXPECT_EQ(readhklm(base, "Where", ""), "machine");
    EXPECT_EQ(readhkcu(base, "Where", ""), "user");
    EXPECT_EQ(readhkcr(classkey, "", ""), "Wren.Document");
    // A class key that does not exist yields the fallback.
    EXPECT_EQ(readhkcr(classkey + "x", "", "none"), "none");
}

TEST_F(RegistryHelpers, DeleteKeyTreeRemovesEveryLevel) {
    const std::string top = base + "\\Tree";
    // Subkeys up to three levels below top, plus a value on top itself, so every level holds
    // content.
    for (const char* key : {"\\a\\x", "\\a\\y", "\\b", "\\c\\z\\deep"}) settext(HKEY_CURRENT_USER, top + key, "v", "1");
    settext(HKEY_CURRENT_USER, top, "v", "1");
    settext(HKEY_CURRENT_USER, base + "\\Sibling", "v", "kept");

    deletekeytree(HKEY_CURRENT_USER, top);
    EXPECT_FALSE(keyexists(HKEY_CURRENT_USER, top));
    EXPECT_EQ(readhkcu(base + "\\Sibling", "v", ""), "kept");
    // The parent of the deleted key stays; only the named key and its subkeys go.
    EXPECT_TRUE(keyexists(HKEY_CURRENT_USER, base));
}

TEST_F(RegistryHelpers, DeleteKeyTreeUnderMachineAndClasses) {
    settext(HKEY_LOCAL_MACHINE, base + "\\App\\Sub", "v", "1");
    settext(HKEY_CLASSES_ROOT, classkey + "\\shell\\open\\command", "", "x.exe \"%1\"");
    deletekeytree(HKEY_LOCAL_MACHINE, base);
    deletekeytree(HKEY_CLASSES_ROOT, classkey);
    EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, base));
    EXPECT_FALSE(keyexists(HKEY_CLASSES_ROOT, classkey));
}

TEST_F(RegistryHelpers, DeleteKeyTreeOfMissingOrEmptyKeyDoesNothing) {
    deletekeytree(HKEY_CURRENT_USER, base + "\\Missing\\Key");
    // Deleting a missing path must not create any part of it.
    EXPECT_FALSE(keyexists(HKEY_CURRENT_USER, base + "\\Missing"));

    // An empty key would name the whole root; it is refused.
    deletekeytree(HKEY_CURRENT_USER, "");
    // A lone backslash is refused as well.
    deletekeytree(HKEY_CURRENT_USER, "\\");
    // Software still existing shows that the root was not emptied.
    EXPECT_TRUE(keyexists(HKEY_CURRENT_USER, "Software"));
}

TEST_F(RegistryHelpers, DeleteKeyTreeWithManySubkeys) {
    // Forty sibling subkeys under one parent, all of which are expected to go.
    for (int i = 0; i < 40; ++i) settext(HKEY_CURRENT_USER, base + "\\Many\\k" + std::to_string(i), "v", "1");
    deletekeytree(HKEY_CURRENT_USER, base + "\\Many");
    EXPECT_FALSE(keyexists(HKEY_CURRENT_USER, base + "\\Many"));
}

// A subkey whose name the 8-bit code page cannot spell is listed by the
// 8-bit calls as question marks and is never found under that name: it
// stays, and the delete still ends and removes what it can.
TEST_F(RegistryHelpers, DeleteKeyTreeEndsAtASubkeyItCannotName) {
    const std::string top = base + "\\Odd";
    settext(HKEY_CURRENT_USER, top + "\\plain", "v", "1");
    // Widening each byte on its own works because base is plain ASCII; the two CJK characters need
    // the wide call.
    const std::wstring odd = std::wstring(top.begin(), top.end()) + L"\\\u4E2D\u6587";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, odd.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);

    struct tcall {
        std::string key;
        // Runs on a thread so that a delete that never returns shows up as a timeout instead of
        // hanging the test.
        static DWORD WINAPI run(void* call) {
            deletekeytree(HKEY_CURRENT_USER, static_cast<tcall*>(call)->key);
            return 0;
        }
    } call{top};
    HANDLE thread = CreateThread(nullptr, 0, &tcall::run, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waits at most 20000 ms, that is 20 seconds.
    const bool ended = WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "deletekeytree did not end";
    // The thread is terminated only after a timeout, so the checks below still run.
    if (!ended) TerminateThread(thread, 1);
    CloseHandle(thread);
    EXPECT_FALSE(keyexists(HKEY_CURRENT_USER, top + "\\plain"));
    // top remains because the subkey that cannot be named is still under it, while the plain
    // subkey is gone.
    EXPECT_TRUE(keyexists(HKEY_CURRENT_USER, top));
}

}  // namespace
