// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/observe.hpp"

#include "posix/file_system_types.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(__linux__)
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace nybblex::platform {

namespace {

#if defined(__linux__)
storage storage_of(const struct statfs& info) noexcept {
    // The cast keeps the low 32 bits of f_type, whatever its width and signedness on this system.
    return storage_of_linux_type(static_cast<std::uint32_t>(info.f_type));
}
#elif defined(__APPLE__) || defined(__FreeBSD__)
// These systems tell only whether a mount is local.
storage storage_of(const struct statfs& info) noexcept {
    // Nothing on these systems is ever stacked: a mount that is not local counts as remote.
    return (info.f_flags & MNT_LOCAL) != 0 ? storage::ordinary : storage::remote;
}
#endif

#if defined(__linux__) || defined(__APPLE__) || defined(__FreeBSD__)
storage storage_of_descriptor(int descriptor) noexcept {
    struct statfs info = {};
    // A file system that cannot be asked counts as ordinary, as every one does on the systems
    // below.
    return fstatfs(descriptor, &info) == 0 ? storage_of(info) : storage::ordinary;
}
storage storage_of_name(const char* path) noexcept {
    struct statfs info = {};
    return statfs(path, &info) == 0 ? storage_of(info) : storage::ordinary;
}
#else
storage storage_of_descriptor(int /*descriptor*/) noexcept {
    return storage::ordinary;
}
storage storage_of_name(const char* /*path*/) noexcept {
    return storage::ordinary;
}
#endif

file_type type_of(mode_t mode) noexcept {
    if (S_ISREG(mode)) {
        return file_type::regular;
    }
    if (S_ISDIR(mode)) {
        return file_type::directory;
    }
    if (S_ISCHR(mode)) {
        return file_type::character_device;
    }
    if (S_ISBLK(mode)) {
        return file_type::block_device;
    }
    // Sockets count as pipes alongside FIFOs; a mode matched by none of these tests is other.
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) {
        return file_type::pipe;
    }
    return file_type::other;
}

#if defined(__APPLE__)
file_time time_of(const struct timespec& time) noexcept {
    return {time.tv_sec, time.tv_nsec};
}
file_time modified(const struct stat& info) noexcept {
    return time_of(info.st_mtimespec);
}
file_time changed(const struct stat& info) noexcept {
    return time_of(info.st_ctimespec);
}
#else
file_time time_of(const struct timespec& time) noexcept {
    // Both fields are widened to 64 bits, whatever types this system's timespec uses.
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}
file_time modified(const struct stat& info) noexcept {
    return time_of(info.st_mtim);
}
file_time changed(const struct stat& info) noexcept {
    return time_of(info.st_ctim);
}
#endif

seen_file seen_from(const struct stat& info, storage kept_on) noexcept {
    // All three flags are set together: one successful stat gives type, identity, size and times
    // at once.
    seen_file file;
    file.seen = true;
    file.measured = true;
    file.identified = true;
    file.type = type_of(info.st_mode);
    file.kept_on = kept_on;
    file.id.scheme = id_scheme::posix;
    file.id.volume = static_cast<std::uint64_t>(info.st_dev);
    file.id.low = static_cast<std::uint64_t>(info.st_ino);
    file.size = static_cast<std::int64_t>(info.st_size);
    file.modified = modified(info);
    file.changed = changed(info);
    // Keeps the permission, set-id and sticky bits and drops the type: a mode of 0100644 gives
    // 0644.
    file.permissions = static_cast<std::uint32_t>(info.st_mode & 07777U);
    return file;
}

#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
// statx with AT_STATX_FORCE_SYNC: a FUSE or network file system's own attributes, asked
// for afresh, not those the kernel keeps for a while (a FUSE mirror's for a second), in
// which a file changed through its other name still shows its old size and times. Where
// the kernel has no statx (before 4.11), stat's.
bool stat_afresh(int folder, const char* path, int flags, struct stat& info) noexcept {
    struct statx fresh = {};
    if (statx(folder, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) != 0) {
        // Only a kernel without statx (ENOSYS) falls back: with AT_EMPTY_PATH the folder is the
        // descriptor itself, so fstat is used; otherwise stat of path. Any other failure leaves
        // the file unseen.
        return errno == ENOSYS && (flags & AT_EMPTY_PATH) != 0 ? fstat(folder, &info) == 0
               : errno == ENOSYS                               ? stat(path, &info) == 0
                                                               : false;
    }
    // Zeroed first, so the fields statx is not copied into read as zero; the ones filled are those
    // seen_from reads.
    info = {};
    // makedev rebuilds the dev_t that stat itself would give, so volumes taken by either path
    // compare alike.
    info.st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
    info.st_ino = fresh.stx_ino;
    info.st_mode = fresh.stx_mode;
    info.st_size = static_cast<off_t>(fresh.stx_size);
    using seconds = decltype(info.st_mtim.tv_sec);
    using nanoseconds = decltype(info.st_mtim.tv_nsec);
    info.st_mtim = {static_cast<seconds>(fresh.stx_mtime.tv_sec),
                    static_cast<nanoseconds>(fresh.stx_mtime.tv_nsec)};
    info.st_ctim = {static_cast<seconds>(fresh.stx_ctime.tv_sec),
                    static_cast<nanoseconds>(fresh.stx_ctime.tv_nsec)};
    return true;
}
#endif

} // namespace

seen_file observed(int descriptor) noexcept {
    // The storage is asked for apart from the stat, by its own call on the same descriptor.
    const storage kept_on = storage_of_descriptor(descriptor);
    struct stat info = {};
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
    // An empty path with AT_EMPTY_PATH makes statx describe the open descriptor itself, as fstat
    // would.
    const bool seen = stat_afresh(descriptor, "", AT_EMPTY_PATH, info);
#else
    const bool seen = fstat(descriptor, &info) == 0;
#endif
    // A failed look gives a default-built seen_file rather than a half-filled one.
    return seen ? seen_from(info, kept_on) : seen_file{};
}

seen_file observed(const char* path) noexcept {
    const storage kept_on = storage_of_name(path);
    struct stat info = {};
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
    // AT_FDCWD with no flags resolves a relative path from the working directory and follows
    // symbolic links, as stat does.
    const bool seen = stat_afresh(AT_FDCWD, path, 0, info);
#else
    const bool seen = stat(path, &info) == 0;
#endif
    return seen ? seen_from(info, kept_on) : seen_file{};
}

} // namespace nybblex::platform
