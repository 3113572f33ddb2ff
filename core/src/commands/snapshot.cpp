/*
 * Forwards each snapshot command to the snapshots service unchanged. Create, list, restore and
 * delete (the service's remove) take the project folder plus a name or snapshot id, and each
 * returns the service's result, errors included.
 */
#include "commands/snapshot.h"

namespace quillory_lib::commands::snapshot {

namespace snapshots = services::snapshots;

AppResult<SnapshotMeta> create_snapshot(const std::string& project_dir, const std::string& name) {
    return snapshots::create(project_dir, name);
}

AppResult<std::vector<SnapshotMeta>> list_snapshots(const std::string& project_dir) {
    return snapshots::list(project_dir);
}

AppResult<void> restore_snapshot(const std::string& project_dir, const std::string& snapshot_id) {
    return snapshots::restore(project_dir, snapshot_id);
}

AppResult<void> delete_snapshot(const std::string& project_dir, const std::string& snapshot_id) {
    return snapshots::remove(project_dir, snapshot_id);
}

}  // namespace quillory_lib::commands::snapshot
