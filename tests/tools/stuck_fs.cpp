// A file system for tests that stands in for a network share whose server has gone: it shows
// the files of a real folder, read-only, and while a flag file exists every call into it waits,
// as calls to a share wait for a server that does not answer. Removing the flag answers them.
//
// usage: stuck_fs FOLDER MOUNT_POINT FLAG_FILE
//
// It runs in the foreground until MOUNT_POINT is unmounted. A wait ends on its own after
// kMaxWait, and the mount goes when the process that started this one ends, so a test that
// dies leaves nothing stuck behind for long.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string g_folder;
std::string g_mountPoint;
std::string g_flag;
constexpr auto kMaxWait = std::chrono::seconds(120);

void waitWhileStuck() {
    const auto until = std::chrono::steady_clock::now() + kMaxWait;
    struct stat info {};
    while (::stat(g_flag.c_str(), &info) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string backing(const char* path) {
    return g_folder + path;
}

void* init(fuse_conn_info*, fuse_config* config) {
    // Every call comes here: nothing the kernel remembers answers for a stuck server.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->direct_io = 1;
    return nullptr;
}

int getAttributes(const char* path, struct stat* info, fuse_file_info*) {
    waitWhileStuck();
    return ::lstat(backing(path).c_str(), info) == 0 ? 0 : -errno;
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    waitWhileStuck();
    DIR* folder = ::opendir(backing(path).c_str());
    if (!folder) return -errno;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    ::closedir(folder);
    return 0;
}

int openFile(const char* path, fuse_file_info* file) {
    waitWhileStuck();
    if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    const int descriptor = ::open(backing(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return -errno;
    file->fh = static_cast<std::uint64_t>(descriptor);
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    waitWhileStuck();
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int releaseFile(const char*, fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

// Unmounts once the process that started this one has ended.
void watchParent(pid_t parent) {
    while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (::umount2(g_mountPoint.c_str(), MNT_DETACH) != 0) {
        const std::string command = "fusermount3 -u -z '" + g_mountPoint + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stuck_fs: cannot unmount\n");
    }
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: stuck_fs FOLDER MOUNT_POINT FLAG_FILE\n");
        return 2;
    }
    g_folder = argv[1];
    g_mountPoint = argv[2];
    g_flag = argv[3];
    std::thread(watchParent, ::getppid()).detach();

    fuse_operations operations{};
    operations.init = init;
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.read = readFile;
    operations.release = releaseFile;
    char program[] = "stuck_fs";
    char foreground[] = "-f";
    char options[] = "-o";
    char optionList[] = "ro,fsname=stuck_fs";
    char* arguments[] = {program, foreground, options, optionList, argv[2], nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
