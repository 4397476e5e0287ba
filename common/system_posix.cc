// The operating-system layer on POSIX systems.
#include "system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Carries out the system.h calls with POSIX ones, passing descriptors around as SystemFile and
// turning a failed open into NO_FILE. Failures otherwise surface as return values, with errno left
// for last_failure_reason and broken_pipe to read, so those must be asked before another call
// changes it. File identities come from one stat conversion, which same_file compares and
// lies_within uses while climbing directories. Signal handling is process-wide state:
// open_for_writing ignores the write signals, end_by_broken_pipe restores one of them, and the
// interrupt functions share a single flag.
static std::optional<FileIdentity> identity_of(const struct stat& status)
{
    if (S_ISCHR(status.st_mode))
        return FileIdentity{FileIdentity::CHARACTER_DEVICE, 0, static_cast<std::uint64_t>(status.st_rdev)};
    if (S_ISBLK(status.st_mode))
        return FileIdentity{FileIdentity::BLOCK_DEVICE, 0, static_cast<std::uint64_t>(status.st_rdev)};
    return FileIdentity{FileIdentity::STORED, static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileState> state_of_file(SystemFile file)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileState{*identity_of(status), static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::vector<std::string> program_arguments(int argc, char** argv)
{
    // With argc 0 there is no program name to skip, and both ends of the range are argv, so the
    // result is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

SystemFile open_for_reading(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NO_FILE;
    struct stat status;
    // Opening a directory read-only succeeds on POSIX and only the later reads would fail, so it
    // is refused here.
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return NO_FILE;
    }
    return fd;
}

SystemFile open_for_writing(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return NO_FILE;
    // A pipe whose reader has gone, or a file that reaches the size limit,
    // is a failed write like any other, not a signal that ends the run
    // without its status.
    std::signal(SIGPIPE, SIG_IGN);
    fail_writes_past_size_limit();
    return fd;
}

bool empty_if_regular(SystemFile file)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0)
        return false;
    // The short circuit keeps ftruncate away from devices and pipes, for which the answer is true.
    return !S_ISREG(status.st_mode) || ftruncate(static_cast<int>(file), 0) == 0;
}

std::ptrdiff_t read_from_file(SystemFile file, unsigned char* bytes, std::size_t size)
{
    ssize_t count;
    // EINTR means the signal came before any byte was moved, so repeating the same call loses and
    // duplicates nothing. A short count is passed on as it is.
    do
        count = read(static_cast<int>(file), bytes, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool can_read_at(SystemFile file)
{
    struct stat status;
    return fstat(static_cast<int>(file), &status) == 0
        && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

std::ptrdiff_t read_from_file_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                 std::uint64_t offset)
{
    ssize_t count;
    // pread takes its own offset and leaves the shared file position alone, so several threads can
    // read one descriptor at once.
    do
        count = pread(static_cast<int>(file), bytes, size, static_cast<off_t>(offset));
    while (count < 0 && errno == EINTR);
    return count;
}

std::optional<std::uint64_t> stored_file_size(SystemFile file)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

unsigned available_processors()
{
#ifdef __linux__
    cpu_set_t set;
    // The affinity call fails when the kernel's mask is larger than cpu_set_t; the count of online
    // processors then serves instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

static constexpr std::size_t THREAD_STACK_BYTES = 512 * 1024;

// Adapts ThreadWork to the signature pthread_create expects. The work is read through the caller's
// pointer, not copied, which is why it has to outlive the thread.
static void* run_thread(void* work)
{
    const ThreadWork& given = *static_cast<const ThreadWork*>(work);
    given.work(given.argument);
    return nullptr;
}

bool start_thread(SystemThread& thread, const ThreadWork& work)
{
    // The thread id is kept in a SystemThread and cast back by join_thread, so it must fit without
    // loss.
    static_assert(sizeof(pthread_t) <= sizeof(SystemThread));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES);
    pthread_t id;
    int error = pthread_create(&id, &attributes, run_thread, const_cast<ThreadWork*>(&work));
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return false;
    thread = static_cast<SystemThread>(id);
    return true;
}

void join_thread(SystemThread thread)
{
    pthread_join(static_cast<pthread_t>(thread), nullptr);
}

bool memory_limited()
{
    rlimit space{}, data{};
    // The soft limit, rlim_cur, is the one the kernel enforces. A limit that cannot be queried
    // counts as absent.
    return (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        || (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
}

std::ptrdiff_t write_to_file(SystemFile file, const char* bytes, std::size_t size)
{
    ssize_t count;
    do
        count = write(static_cast<int>(file), bytes, size);
    while (count < 0 && errno == EINTR);
    return count;
}

std::ptrdiff_t write_to_file_at(SystemFile file, const char* bytes, std::size_t size, std::uint64_t offset)
{
    ssize_t count;
    do
        count = pwrite(static_cast<int>(file), bytes, size, static_cast<off_t>(offset));
    while (count < 0 && errno == EINTR);
    return count;
}

bool close_file(SystemFile file)
{
    return close(static_cast<int>(file)) == 0;
}

SystemFile open_scratch_file()
{
    const char* directory = std::getenv("TMPDIR");
    std::string name = std::string(directory && *directory ? directory : "/tmp") + "/ark_inspect.XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return NO_FILE;
    unlink(name.c_str());
    return fd;
}

std::optional<FileIdentity> identity_of_file(SystemFile file)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

std::optional<FileIdentity> identity_of_path(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

bool names_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool may_create_in(const std::string& directory)
{
    // Adding a name to a directory takes both write and search permission on it.
    return names_directory(directory) && access(directory.c_str(), W_OK | X_OK) == 0;
}

std::vector<std::string> names_in_directory(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr)
        return names;
    // Growing the vector or copying a name can throw; the listing is closed before the exception
    // goes on, or its descriptor would leak.
    try {
        while (const dirent* entry = readdir(listing)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
    } catch (...) {
        closedir(listing);
        throw;
    }
    closedir(listing);
    return names;
}

std::string last_failure_reason()
{
    return std::strerror(errno);
}

SystemFile open_stored_file(const std::string& path)
{
    // O_NONBLOCK makes the open of a named pipe return at once instead of waiting for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NO_FILE;
    struct stat status;
    bool stored = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Clears O_NONBLOCK again once the file is known to be a stored one; F_SETFL leaves the access
    // mode untouched.
    if (!stored || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return NO_FILE;
    }
    return fd;
}

OpenDirectory open_copy_directory(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Where it could not be made, why not (a read-only volume, say) is the
    // failure to tell.
    if (fd < 0 && errno == ENOENT && error)
        errno = error.value();
    return OpenDirectory{fd < 0 ? NO_FILE : fd, path};
}

void close_directory(OpenDirectory& directory)
{
    if (directory.handle != NO_FILE)
        close(static_cast<int>(directory.handle));
    directory.handle = NO_FILE;
}

bool directory_is_empty(const OpenDirectory& directory)
{
    // Opens the directory afresh through its handle, since fdopendir takes over the descriptor and
    // closedir closes it; directory.handle stays open and its read position unmoved. A failure
    // answers false, so an unreadable directory never passes for empty.
    int fd = openat(static_cast<int>(directory.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
    if (!listing) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = readdir(listing))
        empty = empty && (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0);
    closedir(listing);
    return empty;
}

// Up through "..", from the directory to the root, which is its own parent.
bool lies_within(const OpenDirectory& directory, const std::string& outer)
{
    std::optional<FileIdentity> wanted = identity_of_path(outer);
    int fd = openat(static_cast<int>(directory.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // For /a/b/c and outer /a, this compares c, b, then a, and answers true. If outer has no
    // identity nothing matches, and the climb ends with false at the root or at a parent that
    // cannot be opened.
    while (fd >= 0) {
        std::optional<FileIdentity> here = identity_of_file(fd);
        if (same_file(here, wanted)) {
            close(fd);
            return true;
        }
        int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        // Only the root is its own parent; without this test the loop would never end there.
        if (parent >= 0 && same_file(identity_of_file(parent), here)) {
            close(parent);
            return false;
        }
        fd = parent;
    }
    return false;
}

SystemFile create_new_file_in(const OpenDirectory& directory, const std::string& name, SystemFile like)
{
    struct stat status;
    // Keeps only the read and write bits: a file with 0755 gives 0644, one with 0640 stays 0640.
    // If the permissions cannot be read, only the owner gets access.
    mode_t mode = fstat(static_cast<int>(like), &status) == 0 ? (status.st_mode & 0666) : 0600;
    int fd = openat(static_cast<int>(directory.handle), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd < 0 ? NO_FILE : fd;
}

bool sync_file(SystemFile file)
{
    return fsync(static_cast<int>(file)) == 0;
}

// Where the file system cannot refuse an existing name itself, the name is
// looked for first; a name that appears between the two is replaced, never
// followed.
bool rename_in(const OpenDirectory& directory, const std::string& from, const std::string& to)
{
    int fd = static_cast<int>(directory.handle);
    if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the no-replace rename is unsupported; any other is a real
    // failure, EEXIST included.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat status;
    if (fstatat(fd, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // The successful fstatat sets no error, so the reason is set by hand for
        // last_failure_reason.
        errno = EEXIST;
        return false;
    }
    return renameat(fd, from.c_str(), fd, to.c_str()) == 0;
}

bool remove_in(const OpenDirectory& directory, const std::string& name)
{
    return unlinkat(static_cast<int>(directory.handle), name.c_str(), 0) == 0;
}

SystemFile hold_identity(SystemFile file)
{
    int held = fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 0);
    return held < 0 ? NO_FILE : held;
}

std::optional<FileIdentity> identity_in(const OpenDirectory& directory, const std::string& name)
{
    struct stat status;
    if (fstatat(static_cast<int>(directory.handle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identity_of(status);
}

// Holds the latest deferred signal, 0 for none. A volatile sig_atomic_t is a type that a signal
// handler may portably write.
static volatile std::sig_atomic_t deferred_signal = 0;

static constexpr int DEFERRED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// What the process was started with for each, put back afterwards.
static struct sigaction inherited[std::size(DEFERRED_SIGNALS)];

extern "C" void defer_signal(int signal)
{
    deferred_signal = signal;
}

void defer_interrupts()
{
    for (std::size_t i = 0; i < std::size(DEFERRED_SIGNALS); ++i) {
        sigaction(DEFERRED_SIGNALS[i], nullptr, &inherited[i]);
        if (inherited[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction deferring = {};
        deferring.sa_handler = defer_signal;
        deferring.sa_flags = SA_RESTART;
        sigemptyset(&deferring.sa_mask);
        sigaction(DEFERRED_SIGNALS[i], &deferring, nullptr);
    }
}

bool interrupted()
{
    return deferred_signal != 0;
}

void allow_interrupts()
{
    for (std::size_t i = 0; i < std::size(DEFERRED_SIGNALS); ++i)
        sigaction(DEFERRED_SIGNALS[i], &inherited[i], nullptr);
}

// Only a signal that was not ignored is ever deferred.
void end_by_interrupt()
{
    int signal = deferred_signal;
    // The default action must be back before the raise, or defer_signal would merely record the
    // signal again. Dying by the signal lets the parent process see the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached only if the raise did not end the process, for instance because the signal is
    // blocked; SIGINT, 2, then gives the shell's customary status 130.
    std::_Exit(128 + signal);
}

void fail_writes_past_size_limit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void binary_standard_output() {}

bool broken_pipe()
{
    return errno == EPIPE;
}

void end_by_broken_pipe()
{
    // open_for_writing has set SIGPIPE to be ignored, so without this the raise would do nothing.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
}

bool is_terminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

std::string directory_of(const std::string& path)
{
    // "/data/x.bin" gives "/data", "/x.bin" gives "/", and a bare "x.bin" gives ".".
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string queried_directory(const std::string& directory)
{
    return directory;
}

SystemFile open_directory_handle(const std::string& directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? NO_FILE : fd;
}

// A directory that can be searched but not read cannot be opened; then
// its path is resolved for every query instead.
std::optional<std::uint64_t> volume_free_bytes(const std::string& directory, SystemFile handle)
{
    struct statvfs info;
    int result = handle != NO_FILE ? fstatvfs(static_cast<int>(handle), &info)
                                   : statvfs(directory.c_str(), &info);
    if (result != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for privileged users and is counted in units of
    // f_frsize: 1000 blocks of 4096 bytes give 4096000.
    std::uint64_t blocks = info.f_bavail;
    std::uint64_t block_size = info.f_frsize;
    // A product beyond 64 bits is capped at the maximum instead of wrapping round to a small
    // figure. The zero test guards the division.
    if (block_size != 0 && blocks > UINT64_MAX / block_size)
        return UINT64_MAX;
    return blocks * block_size;
}

bool random_bytes(unsigned char* bytes, std::size_t size)
{
    // getrandom may deliver fewer bytes than asked, so the loop moves on by the count until the
    // buffer is full. A size of 0 succeeds without a call.
    while (size > 0) {
        ssize_t count = getrandom(bytes, size, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}
