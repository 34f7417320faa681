#include "outside_file.h"

#include <utility>

#include "outside_files.h"

namespace engine {

namespace {

constexpr DWORD kLendNoIdentity = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// The file's reparse tag; 0 for a file that is no reparse point. Where the
// tag cannot be read, any reparse point counts as a link.
DWORD ReparseTagOf(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
        return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    return IO_REPARSE_TAG_SYMLINK;
}

}  // namespace

OutsideFile OpenOutsideFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                            Links links, SECURITY_ATTRIBUTES* security, UniqueFile* file) {
    flags |= kLendNoIdentity;
    if (links == Links::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueFile opened(CreateFileW(path.c_str(), access, share, security, disposition, flags, nullptr));
    if (!opened) return OutsideFile::Failed;
    if (GetFileType(opened.Get()) != FILE_TYPE_DISK) return OutsideFile::NotOnDisk;
    if (links == Links::Refuse) {
        const DWORD tag = ReparseTagOf(opened.Get());
        if (IsLinkReparseTag(tag)) return OutsideFile::Link;
        if (tag != 0) {
            // Opened as itself, such a file shows its raw reparse data rather
            // than its contents: opened again, through its filter, and kept
            // only if it is still the same file.
            UniqueFile through(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                           flags & ~FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!through) return OutsideFile::Failed;
            if (GetFileType(through.Get()) != FILE_TYPE_DISK || !SameFile(opened.Get(), through.Get())) {
                SetLastError(ERROR_FILE_INVALID);
                return OutsideFile::Failed;
            }
            opened = std::move(through);
        }
    }
    *file = std::move(opened);
    return OutsideFile::Opened;
}

}  // namespace engine
