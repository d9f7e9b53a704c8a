// The objects the Java application manager hands to modules: their function tables over the
// models (InstallJob, the install store, MidletSession, JavaManager).
#pragma once

#include "JavaManager.h"

#include <jams/IApp.h>
#include <jams/IAppControl.h>
#include <jams/IAppSession.h>
#include <jams/ICertChain.h>
#include <jams/IInstall.h>
#include <jams/IProperty.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace moss::jams {

// New objects, count 1; null without memory.
jams_IInstall *newInstallObject(std::shared_ptr<JavaManager> manager,
                                std::optional<std::filesystem::path> callerDirectory);
jams_IAppControl *newAppControlObject(std::shared_ptr<JavaManager> manager,
                                      std::optional<std::filesystem::path> callerDirectory);
jams_IApp *newAppObject(std::shared_ptr<JavaManager> manager, int64_t suiteId);
// The installed suite an application object names; nullopt for an object that is not one of ours.
std::optional<int64_t> suiteOf(jams_IApp *app);

} // namespace moss::jams
