// What the programs ask of the operating system: files as raw bytes, file
// identity, free space and the command line. Each system has its own
// implementation beside this header; no other part of the programs calls
// the system directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// An open file: a descriptor on POSIX systems, a handle on Windows.
using SystemFile = std::intptr_t;
inline constexpr SystemFile NO_FILE = -1;

// Which stored file an open file or a path is, whatever name reached it.
// Every node of one device names the same device, so a device node is
// known by the device it names rather than by the node.
struct FileIdentity {
    enum Kind : std::uint8_t { STORED, CHARACTER_DEVICE, BLOCK_DEVICE } kind = STORED;
    std::uint64_t volume = 0;  // device, or volume serial number; 0 for a device node
    std::uint64_t index = 0;   // inode, or file index; the device number of a device node
    bool operator==(const FileIdentity&) const = default;
};

// True when both identities are known and name one file.
inline bool same_file(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b)
{
    return a && b && a->kind == b->kind && a->volume == b->volume && a->index == b->index;
}

// The words that follow the program's name on its command line.
std::vector<std::string> program_arguments(int argc, char** argv);

// Opens an existing file for reading.
// @return NO_FILE when it cannot be opened or is a directory.
SystemFile open_for_reading(const std::string& path);

// Opens a file for writing, creating it when it does not exist; its
// contents stay until empty_if_regular is called. From then on a write that
// the system refuses (a closed pipe, the file-size limit) fails like any
// other instead of ending the process.
SystemFile open_for_writing(const std::string& path);

// Empties a stored file; devices and pipes are left as they are.
// @return false when a stored file could not be emptied.
bool empty_if_regular(SystemFile file);

// Reads up to size bytes, retrying a read that a signal interrupted.
// @return the count read, 0 at the end of the file, negative on an error.
std::ptrdiff_t read_from_file(SystemFile file, unsigned char* bytes, std::size_t size);

// Whether bytes can be read again at any offset: true for stored files and
// disks, false for pipes and terminals.
bool can_read_at(SystemFile file);

// Reads up to size bytes from the given offset, leaving the file's position
// where it was.
// @return the count read, 0 at the end of the file, negative on an error.
std::ptrdiff_t read_from_file_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                 std::uint64_t offset);

// The size of a stored file; none for devices, pipes and terminals.
std::optional<std::uint64_t> stored_file_size(SystemFile file);

// A stored file as it stands at a moment: which file, how long, and when
// it was last written. Two states of one file that differ tell of a write
// between them.
struct FileState {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's finest unit
    bool operator==(const FileState&) const = default;
};

// The state of an open stored file; none for devices and pipes.
std::optional<FileState> state_of_file(SystemFile file);

// How many processors the process may run on (its affinity), at least 1.
unsigned available_processors();

// A thread that start_thread started.
using SystemThread = std::uintptr_t;

// What a thread runs: work(argument). It must last as long as the thread.
struct ThreadWork {
    void (*work)(void*);
    void* argument;
};

// Runs the work in a new thread. Its stack is small, since the work of the
// programs' threads needs little: where memory is limited, the room goes to
// the data.
// @return false when the system cannot start one.
bool start_thread(SystemThread& thread, const ThreadWork& work);

// Waits until the thread has ended.
void join_thread(SystemThread thread);

// Whether the process runs under a limit on its address space or data
// (ulimit -v, -d), where memory can run out before the system's does.
bool memory_limited();

// Writes up to size bytes.
// @return the count written, which may be short; 0 or negative on an error.
std::ptrdiff_t write_to_file(SystemFile file, const char* bytes, std::size_t size);

// Writes up to size bytes at the given offset, as write_to_file does; the
// file's position is not used.
std::ptrdiff_t write_to_file_at(SystemFile file, const char* bytes, std::size_t size, std::uint64_t offset);

// @return false when the close reported an error.
bool close_file(SystemFile file);

// A file for bytes set aside while a run goes on, in the directory the
// system keeps for temporary files (TMPDIR, or the Windows temporary
// directory): it has no name left once it is open, so that nothing of it
// outlives its closing or the process, however that ends. NO_FILE where it
// cannot be made (last_failure_reason says why).
SystemFile open_scratch_file();

// The identity of an open file; none for a device or pipe that has none.
std::optional<FileIdentity> identity_of_file(SystemFile file);

// The identity of the file a path names, links followed; none when it does
// not exist or cannot be examined.
std::optional<FileIdentity> identity_of_path(const std::string& path);

// Whether the path names an existing directory, links followed.
bool names_directory(const std::string& path);

// Whether a new file could be made in the directory: it exists and, where
// the system can tell without making one, the caller may add files to it.
bool may_create_in(const std::string& directory);

// The names the directory holds, "." and ".." left out; none when it
// cannot be listed. A shortage of memory is thrown, as anywhere else.
std::vector<std::string> names_in_directory(const std::string& directory);

// The system's own words for why the last call above that failed did so.
std::string last_failure_reason();

// ---- Copies written into a directory that someone else may control

// Opens a stored file for reading only when it is one: a directory, a
// device or a named pipe is refused at once, without waiting on a pipe for
// a writer.
// @return NO_FILE when it cannot be opened or is no stored file.
SystemFile open_stored_file(const std::string& path);

// A directory opened once, not through a link. Files are made, renamed and
// removed in it by name, relative to what was opened, so that a link put in
// place of the directory or of a name in it is never followed.
struct OpenDirectory {
    SystemFile handle = NO_FILE;
    std::string path;
};

// Makes the directory where it does not exist (and its missing parents),
// then opens it; refuses a link, and anything that is not a directory.
// @return one whose handle is NO_FILE when that fails
OpenDirectory open_copy_directory(const std::string& path);

void close_directory(OpenDirectory& directory);

// Whether the directory holds no names but "." and "..".
bool directory_is_empty(const OpenDirectory& directory);

// Whether the opened directory is the one `outer` names or lies anywhere
// below it, by identity, whatever either is spelled or linked as.
bool lies_within(const OpenDirectory& directory, const std::string& outer);

// Makes a new file of the name in the directory, for writing: never when
// the name exists, as a link or otherwise, and never with wider permissions
// than the file `like` has.
// @return NO_FILE when it cannot be made
SystemFile create_new_file_in(const OpenDirectory& directory, const std::string& name, SystemFile like);

// Keeps the open file's identity its own after the file is closed, for as
// long as the handle it returns is open: a second descriptor on POSIX
// systems, where the inode number of a file removed goes to the next file
// made; NO_FILE on Windows, whose file index tells a reused one apart (and
// where a second handle would keep the file from being renamed).
SystemFile hold_identity(SystemFile file);

// Writes the file's data through to its volume.
bool sync_file(SystemFile file);

// Gives the file `from` of the directory the name `to`, which must not
// exist yet.
bool rename_in(const OpenDirectory& directory, const std::string& from, const std::string& to);

bool remove_in(const OpenDirectory& directory, const std::string& name);

// The identity of what the name of the directory is itself, a link not
// followed; none when nothing has that name.
std::optional<FileIdentity> identity_in(const OpenDirectory& directory, const std::string& name);

// From now on an interrupt (Ctrl-C), a hang-up or a request to end only
// sets a flag, which `interrupted` reads, so that the work in hand can be
// undone first; until `allow_interrupts`, which puts back what the process
// was started with. A signal the caller had the process ignore (nohup, a
// background job) stays ignored throughout.
void defer_interrupts();
bool interrupted();
void allow_interrupts();

// Ends the process as the interrupt that was deferred would have.
[[noreturn]] void end_by_interrupt();

// From now on a write past the file-size limit (ulimit -f) fails with its
// error, as a full volume's does, instead of ending the process by a signal.
void fail_writes_past_size_limit();

// Makes standard output take bytes as they stand: no line-end translation.
void binary_standard_output();

// Whether the last write failed because its pipe has no reader any more.
bool broken_pipe();

// Ends the process as a write to a pipe without a reader ends it by
// default (SIGPIPE), also where that signal has been ignored; does
// nothing on a system without the signal.
void end_by_broken_pipe();

// Whether the stream goes to a terminal, where a person watches it; on
// Windows, a console then also takes the escape sequences of colours.
bool is_terminal(std::FILE* stream);

// The directory part of a file's path: the directory that holds the file.
std::string directory_of(const std::string& path);

// Opens a directory, kept open so that free-space queries need not resolve
// its path again. NO_FILE when it cannot be opened, or the system needs no
// handle.
SystemFile open_directory_handle(const std::string& directory);

// The directory as free-space queries name it, worked out once so that each
// query need not resolve it again.
std::string queried_directory(const std::string& directory);

// Bytes an unprivileged writer may still use on the volume that holds the
// directory, named as queried_directory gives it (handle, when not NO_FILE,
// is that directory kept open).
// @return none when the system cannot tell.
std::optional<std::uint64_t> volume_free_bytes(const std::string& directory, SystemFile handle);

// Fills the bytes from the system's source of randomness.
// @return false when that source cannot be read.
bool random_bytes(unsigned char* bytes, std::size_t size);
