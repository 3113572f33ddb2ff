// The snapshot commands of the snapshot panel: take a snapshot of the project under a
// name, list them newest first, write one back over the project, delete one.
#pragma once

#include <string>
#include <vector>

#include "models/app_error.h"
#include "services/snapshots.h"

namespace quillory_lib::commands::snapshot {

using services::snapshots::SnapshotMeta;

AppResult<SnapshotMeta> create_snapshot(const std::string& project_dir, const std::string& name);
AppResult<std::vector<SnapshotMeta>> list_snapshots(const std::string& project_dir);
// Overwrites and adds project files; never removes one.
AppResult<void> restore_snapshot(const std::string& project_dir, const std::string& snapshot_id);
AppResult<void> delete_snapshot(const std::string& project_dir, const std::string& snapshot_id);

}  // namespace quillory_lib::commands::snapshot
