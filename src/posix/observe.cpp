// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/observe.hpp"

#include "posix/file_system_types.hpp"

#include <sys/stat.h>

#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace nybblex::platform {

namespace {

#if defined(__linux__)
storage storage_of(const struct statfs& info) noexcept {
    return storage_of_linux_type(static_cast<std::uint32_t>(info.f_type));
}
#elif defined(__APPLE__) || defined(__FreeBSD__)
// These systems tell only whether a mount is local.
storage storage_of(const struct statfs& info) noexcept {
    return (info.f_flags & MNT_LOCAL) != 0 ? storage::ordinary : storage::remote;
}
#endif

#if defined(__linux__) || defined(__APPLE__) || defined(__FreeBSD__)
storage storage_of_descriptor(int descriptor) noexcept {
    struct statfs info = {};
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
    seen_file file;
    file.seen = true;
    file.measured = true;
    file.identified = true;
    file.type = type_of(info.st_mode);
    file.kept_on = kept_on;
    file.id = {id_scheme::posix, static_cast<std::uint64_t>(info.st_dev),
               static_cast<std::uint64_t>(info.st_ino), 0};
    file.size = static_cast<std::int64_t>(info.st_size);
    file.modified = modified(info);
    file.changed = changed(info);
    file.permissions = static_cast<std::uint32_t>(info.st_mode & 07777U);
    return file;
}

} // namespace

seen_file observed(int descriptor) noexcept {
    const storage kept_on = storage_of_descriptor(descriptor);
    struct stat info = {};
    return fstat(descriptor, &info) == 0 ? seen_from(info, kept_on) : seen_file{};
}

seen_file observed(const char* path) noexcept {
    const storage kept_on = storage_of_name(path);
    struct stat info = {};
    return stat(path, &info) == 0 ? seen_from(info, kept_on) : seen_file{};
}

} // namespace nybblex::platform
