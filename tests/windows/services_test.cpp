// Service helpers against Wine's service control manager, with a real
// service program (tests/windows/programs).
#include <gtest/gtest.h>

#include <windows.h>

#include "cmfunit/services.h"

namespace {

using namespace wren;

std::wstring serviceprogram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"cmfunit_testservice.exe";
}

bool serviceexists(const std::string& name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

std::wstring binarypath(const std::string& name) {
    std::wstring path;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG) : nullptr;
    if (service) {
        alignas(QUERY_SERVICE_CONFIGW) unsigned char buffer[8192];
        DWORD needed = 0;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
        if (QueryServiceConfigW(service, config, sizeof buffer, &needed)) path = config->lpBinaryPathName;
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
    return path;
}

// Polls until the condition holds or about 20 seconds have passed.
template <typename F>
bool eventually(F condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        Sleep(100);
    }
    return condition();
}

class ServiceHelpers : public ::testing::Test {
protected:
    void TearDown() override {
        servicestop(name);
        servicedelete(name);
        eventually([this] { return !serviceexists(name); });
    }
    const std::string name = "WrenCmfunitTest" + std::to_string(GetCurrentProcessId());
};

TEST_F(ServiceHelpers, MissingServiceGivesFalseEverywhere) {
    EXPECT_FALSE(servicerunning(name));
    EXPECT_FALSE(servicestart(name));
    EXPECT_FALSE(servicestop(name));
    EXPECT_FALSE(servicedelete(name));
}

TEST_F(ServiceHelpers, CreateStartStopDelete) {
    const std::wstring program = serviceprogram();
    ASSERT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES) << "service program not built";

    ASSERT_TRUE(servicecreate(name, program, "", L""));
    EXPECT_EQ(binarypath(name), program);
    EXPECT_FALSE(servicecreate(name, L"C:\\other.exe", "", L"")) << "the name exists";
    EXPECT_EQ(binarypath(name), program) << "the existing service is unchanged";

    EXPECT_FALSE(servicerunning(name));
    EXPECT_FALSE(servicestop(name)) << "stopping a stopped service";

    ASSERT_TRUE(servicestart(name));
    EXPECT_TRUE(eventually([this] { return servicerunning(name); }));

    // A running service is only marked for deletion and stays listed.
    EXPECT_TRUE(servicedelete(name));
    EXPECT_TRUE(serviceexists(name));

    EXPECT_TRUE(servicestop(name));
    EXPECT_TRUE(eventually([this] { return !servicerunning(name); }));
    EXPECT_TRUE(eventually([this] { return !serviceexists(name); })) << "gone once stopped";
}

}  // namespace
