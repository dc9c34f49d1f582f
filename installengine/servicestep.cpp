#include "installengine/servicestep.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/log.h"
#include "cmfunit/registry.h"
#include "cmfunit/services.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "installengine/installengine.h"
#include "installengine/product.h"
#include "installengine/productvalues.h"
#include "installengine/serviceaccount.h"

namespace wren {

void tinstallengine::removepreviousservices() {
    const tsetupconfig& c = config();
    if (readhklm(apppathskey(c.exename.str()), productnamevalue, "").empty()) return;
    for (int slot = 0; slot < 5; ++slot) {
        if (c.services[slot].length == 0) break;
        tremovedservice service;
        service.name = c.servicenames[slot].str();
        const std::string& name = service.name;
        // The journal holds the service as it was before it is touched; a
        // service it cannot hold is left alone.
        if (!servicequeryconfig(name, service.config)) continue;
        service.running = servicerunning(name);
        if (!journal_->serviceremoved(service)) continue;
        if (servicerunning(name)) servicestop(name);
        if (!servicedelete(name)) continue;
        // A stop request ends the wait, and no further service is touched.
        if (!stoppablewait(10000)) break;
    }
}

void installservices(const tsetupconfig& c, const std::wstring& destfolder, tregwriter& registry,
                     const std::string& apppathskey) {
    std::string password;
    for (int slot = 0; slot < 5; ++slot) {
        if (c.services[slot].length == 0) break;
        const std::string name = c.servicenames[slot].str();
        const std::wstring program = L"\"" + addbackslash(destfolder) + fromansi(c.services[slot]) + L"\"";
        const std::string exename = c.exename.str();

        bool created = false;
        if (name == accountservicename && osatleast52() && exename.compare(0, 7, serviceaccountname) == 0) {
            if (password.empty()) {
                password = makeaccountpassword();
                if (testseams.passwordmade && !password.empty()) testseams.passwordmade(password.c_str());
            }
            // Without a random source there is no password to give the
            // account, and no service may run under a guessable one.
            created = createaccountservice(
                name, autostartservice(program, std::string(".\\").append(serviceaccountname)), password);
        } else {
            created = servicecreate(name, program, "LocalSystem", L"");
        }
        if (created) servicestart(name);

        const tservicevalues values(slot);
        registry.writestring(apppathskey, values.program, c.services[slot].str());
        registry.writestring(apppathskey, values.name, name);
    }
    wipetext(password);
}

}  // namespace wren
