// The operating-system layer on Windows. Paths travel through the programs
// as UTF-8 and reach the system as UTF-16, so that any name the command
// line can carry opens the file it names. Files are handles with no C
// runtime in between: bytes are read and written as they stand.
#include "system.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <string>
#include <windows.h>
#include <bcrypt.h>

#include "command_line.h"
#include "extended_path.h"

// The most one ReadFile or WriteFile call is asked to move.
static constexpr std::size_t MOST_PER_CALL = 1 << 30;

static std::wstring widened(const std::string& text)
{
    int size = static_cast<int>(text.size());
    int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
    return wide;
}

static std::string narrowed(const std::wstring& wide)
{
    int size = static_cast<int>(wide.size());
    int narrow_size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(narrow_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), narrow_size, nullptr, nullptr);
    return text;
}

// The current directory that a path is resolved against: that of its drive
// for a drive-relative path, the process's own for any other.
static std::wstring current_directory_for(const std::string& path)
{
    std::optional<char> drive = relative_drive(path);
    std::wstring text;
    for (DWORD size = MAX_PATH;;) {
        text.resize(size);
        wchar_t drive_only[] = {static_cast<wchar_t>(drive.value_or('C')), L':', L'\0'};
        DWORD needed = drive ? GetFullPathNameW(drive_only, size, text.data(), nullptr)
                             : GetCurrentDirectoryW(size, text.data());
        if (needed == 0)
            return L"";
        if (needed < size) {
            text.resize(needed);
            return text;
        }
        size = needed;
    }
}

// Every path reaches the system in the extended-length form, which has no
// limit of 260 characters.
static std::wstring system_path(const std::string& path)
{
    return widened(extended_length_path(path, narrowed(current_directory_for(path))));
}

static HANDLE handle_of(SystemFile file)
{
    return reinterpret_cast<HANDLE>(file);
}

static SystemFile file_of(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? NO_FILE : reinterpret_cast<SystemFile>(handle);
}

// The C runtime's own splitting of the command line follows other rules
// (backslashes before a quote escape it), so the program splits the line
// it was started with itself.
std::vector<std::string> program_arguments(int, char**)
{
    std::vector<std::string> words = split_command_line(narrowed(GetCommandLineW()));
    if (!words.empty())
        words.erase(words.begin());  // the program's own name
    return words;
}

static constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SystemFile open_for_reading(const std::string& path)
{
    HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NO_FILE;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(file, &info);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return NO_FILE;
    }
    return file_of(file);
}

SystemFile open_for_writing(const std::string& path)
{
    return file_of(CreateFileW(system_path(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool empty_if_regular(SystemFile file)
{
    HANDLE handle = handle_of(file);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return true;
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

std::ptrdiff_t read_from_file(SystemFile file, unsigned char* bytes, std::size_t size)
{
    DWORD count = 0;
    if (!ReadFile(handle_of(file), bytes, static_cast<DWORD>(std::min(size, MOST_PER_CALL)), &count,
                  nullptr))
        return -1;
    return count;
}

bool can_read_at(SystemFile file)
{
    return GetFileType(handle_of(file)) == FILE_TYPE_DISK;
}

// A read at an offset moves a synchronous handle's position, so the
// position is put back afterwards.
std::ptrdiff_t read_from_file_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                 std::uint64_t offset)
{
    HANDLE handle = handle_of(file);
    LARGE_INTEGER zero{}, position;
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
        return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    bool read = ReadFile(handle, bytes, static_cast<DWORD>(std::min(size, MOST_PER_CALL)), &count, &at);
    bool at_end = !read && GetLastError() == ERROR_HANDLE_EOF;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) || (!read && !at_end))
        return -1;
    return count;
}

std::optional<std::uint64_t> stored_file_size(SystemFile file)
{
    LARGE_INTEGER size;
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handle_of(file), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

unsigned available_processors()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

static constexpr std::size_t THREAD_STACK_BYTES = 512 * 1024;

static DWORD WINAPI run_thread(LPVOID work)
{
    const ThreadWork& given = *static_cast<const ThreadWork*>(work);
    given.work(given.argument);
    return 0;
}

bool start_thread(SystemThread& thread, const ThreadWork& work)
{
    HANDLE handle = CreateThread(nullptr, THREAD_STACK_BYTES, run_thread, const_cast<ThreadWork*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr)
        return false;
    thread = reinterpret_cast<SystemThread>(handle);
    return true;
}

void join_thread(SystemThread thread)
{
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

// A job's limit on memory counts what is committed, as one thread's run
// does; no limit on address space alone applies.
bool memory_limited()
{
    return false;
}

std::ptrdiff_t write_to_file(SystemFile file, const char* bytes, std::size_t size)
{
    DWORD count = 0;
    if (!WriteFile(handle_of(file), bytes, static_cast<DWORD>(std::min(size, MOST_PER_CALL)), &count,
                   nullptr))
        return -1;
    return count;
}

std::ptrdiff_t write_to_file_at(SystemFile file, const char* bytes, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!WriteFile(handle_of(file), bytes, static_cast<DWORD>(std::min(size, MOST_PER_CALL)), &count, &at))
        return -1;
    return count;
}

bool close_file(SystemFile file)
{
    return CloseHandle(handle_of(file)) != 0;
}

// A name no other file has, made new, and deleted by the system when the
// last handle to it closes.
SystemFile open_scratch_file()
{
    wchar_t directory[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    unsigned char random[8];
    if (length == 0 || length > MAX_PATH || !random_bytes(random, sizeof random))
        return NO_FILE;
    std::wstring name(directory, length);
    name += L"ark_inspect.";
    for (unsigned char value : random) {
        name += L"0123456789abcdef"[value >> 4];
        name += L"0123456789abcdef"[value & 15];
    }
    return file_of(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

std::optional<FileIdentity> identity_of_file(SystemFile file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info))
        return std::nullopt;
    std::uint64_t index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return FileIdentity{FileIdentity::STORED, info.dwVolumeSerialNumber, index};
}

std::optional<FileState> state_of_file(SystemFile file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_of(file), &info))
        return std::nullopt;
    std::uint64_t index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    std::uint64_t size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    std::uint64_t written = static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32
                            | info.ftLastWriteTime.dwLowDateTime;
    return FileState{{FileIdentity::STORED, info.dwVolumeSerialNumber, index}, size, static_cast<std::int64_t>(written)};
}

// Opening with no access rights reads the identity of any file, also one
// that another program holds open without sharing.
std::optional<FileIdentity> identity_of_path(const std::string& path)
{
    HANDLE file = CreateFileW(system_path(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity = identity_of_file(file_of(file));
    CloseHandle(file);
    return identity;
}

bool names_directory(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the access rights would let a file be made is not asked: only
// making one tells for sure.
bool may_create_in(const std::string& directory)
{
    return names_directory(directory);
}

std::vector<std::string> names_in_directory(const std::string& directory)
{
    std::vector<std::string> names;
    std::wstring pattern = system_path(directory);
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((pattern + L'*').c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    try {
        do {
            std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(narrowed(found.cFileName));
        } while (FindNextFileW(listing, &found));
    } catch (...) {
        FindClose(listing);
        throw;
    }
    FindClose(listing);
    return names;
}

std::string last_failure_reason()
{
    DWORD error = GetLastError();
    char text[512];
    DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                text, sizeof text, nullptr);
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == '.'))
        --size;
    return size > 0 ? std::string(text, size) : "error " + std::to_string(error);
}

SystemFile open_stored_file(const std::string& path)
{
    HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NO_FILE;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return NO_FILE;
    }
    return file_of(file);
}

static std::string joined(const OpenDirectory& directory, const std::string& name)
{
    return directory.path + (directory.path.ends_with('\\') || directory.path.ends_with('/') ? "" : "\\") + name;
}

// Held open without FILE_SHARE_DELETE, the directory cannot be renamed or
// removed, nor replaced by a link, while the copies are made in it.
OpenDirectory open_copy_directory(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(widened(path)), error);
    HANDLE handle = CreateFileW(system_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE
        && (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    // Where it could not be made, why not is the failure to tell.
    DWORD failure = GetLastError();
    if (handle == INVALID_HANDLE_VALUE && error && (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND))
        SetLastError(static_cast<DWORD>(error.value()));
    return OpenDirectory{file_of(handle), path};
}

void close_directory(OpenDirectory& directory)
{
    if (directory.handle != NO_FILE)
        CloseHandle(handle_of(directory.handle));
    directory.handle = NO_FILE;
}

bool directory_is_empty(const OpenDirectory& directory)
{
    return names_in_directory(directory.path).empty() && names_directory(directory.path);
}

// Up from the directory's own final path, links resolved, comparing each
// directory's identity with the outer one's.
bool lies_within(const OpenDirectory& directory, const std::string& outer)
{
    std::optional<FileIdentity> wanted = identity_of_path(outer);
    std::wstring final_path(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle_of(directory.handle), final_path.data(),
                                             static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (!wanted || length == 0 || length >= final_path.size())
        return false;
    final_path.resize(length);
    std::string here = narrowed(final_path);
    // The final path comes in the extended-length form: \\?\C:\... or \\?\UNC\server\...
    if (here.starts_with("\\\\?\\UNC\\"))
        here = "\\\\" + here.substr(8);
    else if (here.starts_with("\\\\?\\"))
        here = here.substr(4);
    for (;;) {
        if (same_file(identity_of_path(here), wanted))
            return true;
        std::size_t cut = here.size() > 1 ? here.find_last_of('\\', here.size() - 2) : std::string::npos;
        if (cut == std::string::npos || here.ends_with(":\\"))
            return false;
        here.resize(cut);
        if (here.ends_with(':'))
            here += '\\';
    }
}

// Windows gives a new file the permissions its directory passes on.
SystemFile create_new_file_in(const OpenDirectory& directory, const std::string& name, SystemFile)
{
    return file_of(CreateFileW(system_path(joined(directory, name)).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool sync_file(SystemFile file)
{
    return FlushFileBuffers(handle_of(file)) != 0;
}

bool rename_in(const OpenDirectory& directory, const std::string& from, const std::string& to)
{
    return MoveFileExW(system_path(joined(directory, from)).c_str(), system_path(joined(directory, to)).c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
}

// Widens the text into the buffer after its first `used` characters.
// @return the characters then used; 0 when they do not fit
static int widened_into(wchar_t* buffer, int used, int size, const std::string& text)
{
    if (text.empty())
        return used;
    int added = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer + used,
                                    size - used);
    return added == 0 ? 0 : used + added;
}

// A partial copy is removed also where memory ran out in the middle of it:
// a path short enough for the system's plain form is widened on the stack.
bool remove_in(const OpenDirectory& directory, const std::string& name)
{
    wchar_t path[MAX_PATH];
    int used = widened_into(path, 0, MAX_PATH - 1, directory.path);
    if (used > 0 && path[used - 1] != L'\\' && path[used - 1] != L'/')
        path[used++] = L'\\';
    used = used > 0 && used < MAX_PATH - 1 ? widened_into(path, used, MAX_PATH - 1, name) : 0;
    if (used > 0) {
        path[used] = L'\0';
        return DeleteFileW(path) != 0;
    }
    return DeleteFileW(system_path(joined(directory, name)).c_str()) != 0;
}

SystemFile hold_identity(SystemFile)
{
    return NO_FILE;
}

std::optional<FileIdentity> identity_in(const OpenDirectory& directory, const std::string& name)
{
    HANDLE file = CreateFileW(system_path(joined(directory, name)).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity = identity_of_file(file_of(file));
    CloseHandle(file);
    return identity;
}

static volatile LONG deferred_event = -1;

static BOOL WINAPI defer_event(DWORD event)
{
    deferred_event = static_cast<LONG>(event);
    return TRUE;
}

void defer_interrupts()
{
    SetConsoleCtrlHandler(defer_event, TRUE);
}

bool interrupted()
{
    return deferred_event != -1;
}

void allow_interrupts()
{
    SetConsoleCtrlHandler(defer_event, FALSE);
}

void end_by_interrupt()
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Windows has no file-size limit that signals.
void fail_writes_past_size_limit() {}

void binary_standard_output()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

bool broken_pipe()
{
    return errno == EPIPE;
}

void end_by_broken_pipe() {}

bool is_terminal(std::FILE* stream)
{
    auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    if (GetConsoleMode(console, &mode) == 0)
        return false;
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

// Both kinds of slash separate directories, and "C:name" lies in the
// current directory of drive C.
std::string directory_of(const std::string& path)
{
    std::size_t end = path.find_last_of("\\/:");
    if (end == std::string::npos)
        return ".";
    std::string directory = path.substr(0, end + 1);
    return path[end] == ':' ? directory + "." : directory;
}

SystemFile open_directory_handle(const std::string&)
{
    return NO_FILE;
}

// The query takes a directory that ends with a separator.
std::string queried_directory(const std::string& directory)
{
    std::string path = narrowed(system_path(directory));
    if (!path.ends_with('\\'))
        path += '\\';
    return path;
}

std::optional<std::uint64_t> volume_free_bytes(const std::string& directory, SystemFile)
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(widened(directory).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

bool random_bytes(unsigned char* bytes, std::size_t size)
{
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG)
        == 0;
}
