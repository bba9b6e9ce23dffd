/*
 * Models the sync record as nested structs, each naming its fields to a visitor under fixed keys.
 * SharedUtils::GetMeta fills a ProjectMeta from the file's JSON, and IsSynced then searches one of
 * its two lists by SyncType and Platform. Both entry types must keep those two field names, since
 * one generic comparison serves both.
 */
#pragma once
// The local project-sync record ("ProjectMeta.asset"): which project items
// and ad creatives were synchronised, per platform.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace VeltoInteractive::Shared {

struct ProjectComplete {
  std::string Platform;  // a Platforms name
  std::string SyncType;  // a SharedUtils::SyncTypes name
  bool IsSynced = false;

  ProjectComplete() = default;
  ProjectComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}

  // The strings are the keys of the stored JSON, so renaming one breaks the link with records
  // already written.
  void Fields(engine::FieldVisitor& v) {
    v("Platform", Platform);
    v("SyncType", SyncType);
    v("IsSynced", IsSynced);
  }
};

// Entry for ad creatives, searched when IsSynced is called with isInterstitial set.
struct AdComplete {
  std::string Platform;
  std::string SyncType;
  bool IsSynced = false;
  std::int32_t SyncCounter = 0;
  std::vector<std::string> FileName;

  AdComplete() = default;
  // Leaves SyncCounter at 0 and FileName empty; a caller that needs them sets them afterwards.
  AdComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}

  void Fields(engine::FieldVisitor& v) {
    v("Platform", Platform);
    v("SyncType", SyncType);
    v("IsSynced", IsSynced);
    v("SyncCounter", SyncCounter);
    v("FileName", FileName);
  }
};

struct ProjectMeta {
  std::int32_t ProjectId = 0;
  std::string ProjectVersion;
  std::vector<ProjectComplete> CheckList;
  std::vector<AdComplete> AdCompleted;

  ProjectMeta() = default;
  ProjectMeta(std::int32_t projectId, std::string projectVersion)
      : ProjectId(projectId), ProjectVersion(std::move(projectVersion)) {}
  // The lists are taken by value and moved in, so a caller passing temporaries copies no entries.
  ProjectMeta(std::int32_t projectId, std::string projectVersion, std::vector<ProjectComplete> checkList,
              std::vector<AdComplete> adCompleted)
      : ProjectId(projectId),
        ProjectVersion(std::move(projectVersion)),
        CheckList(std::move(checkList)),
        AdCompleted(std::move(adCompleted)) {}

  void Fields(engine::FieldVisitor& v) {
    v("ProjectId", ProjectId);
    v("ProjectVersion", ProjectVersion);
    v("CheckList", CheckList);
    v("AdCompleted", AdCompleted);
  }
};

}  // namespace VeltoInteractive::Shared
