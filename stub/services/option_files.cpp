#include "stub/services/option_files.h"

#include <cstring>
#include <span>
#include <string_view>

#include "scope_guard.h"
#include "stub/runtime/command_line.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/pages.h"
#include "uefi/file_system.h"

namespace {

using option_text = std::span<const utf16_unit>;

// The most that still fits 32 bits when rounded up to pages.
constexpr uint32_t LARGEST_TOTAL = align_down(UINT32_MAX, EFI_PAGE_SIZE);

// The files read so far, back to back in as few pages as hold them.
struct file_buffer {
    uintptr_t soft_limit;
    uintptr_t hard_limit;
    uintptr_t addr = 0;
    uint32_t total_bytes = 0;

    // After a failure the buffer is as it was.
    EFI_STATUS extend_by(uint64_t bytes) {
        if (bytes > LARGEST_TOTAL - total_bytes) return EFI_OUT_OF_RESOURCES;
        const uint32_t new_total = total_bytes + static_cast<uint32_t>(bytes);

        if (page_count(new_total) > page_count(total_bytes)) {
            uintptr_t larger = 0;
            EFI_STATUS status = EFI_OUT_OF_RESOURCES;
            if (soft_limit < hard_limit) status = claim_pages_below(new_total, &larger, soft_limit);
            if (status == EFI_OUT_OF_RESOURCES) {
                status = claim_pages_below(new_total, &larger, hard_limit);
            }
            if (status != EFI_SUCCESS) return status;

            if (addr != 0) {
                memcpy(reinterpret_cast<void*>(larger), reinterpret_cast<void*>(addr), total_bytes);
            }
            free_claimed_pages(total_bytes, addr);
            addr = larger;
        }
        total_bytes = new_total;
        return EFI_SUCCESS;
    }
};

// Steps over the next occurrence of the option that has any unit behind it. Words and quotes play
// no part.
bool take_option(option_text& text, std::u16string_view option) {
    for (; text.size() > option.size(); text = text.subspan(1)) {
        if (memcmp(text.data(), option.data(), option.size() * sizeof(char16_t)) == 0) {
            text = text.subspan(option.size());
            return true;
        }
    }
    return false;
}

// Steps over a path and stores it as the firmware wants it: relative, and with backslashes.
void take_file_name(option_text& text, std::span<char16_t> name) {
    while (!text.empty() && (text.front() == u'/' || text.front() == u'\\')) text = text.subspan(1);

    size_t length = 0;
    while (length < name.size() - 1 && !text.empty()) {
        const char16_t unit = text.front();
        text = text.subspan(1);
        if (unit == u'\0' || unit == u' ' || unit == u'\n') break;
        name[length++] = unit == u'/' ? u'\\' : unit;
    }
    name[length] = u'\0';
}

EFI_STATUS open_image_volume(const EFI_LOADED_IMAGE_PROTOCOL* image, EFI_FILE_PROTOCOL** root_out) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fs_proto = nullptr;
    EFI_STATUS status =
        handle_protocol(image->DeviceHandle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fs_proto);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to handle fs_proto\n");
    }

    status = fs_proto->OpenVolume(fs_proto, root_out);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to open volume\n");
    }
    return EFI_SUCCESS;
}

EFI_STATUS read_whole(EFI_FILE_PROTOCOL* file, uintptr_t position, uintptr_t end) {
    while (position != end) {
        UINTN bytes = end - position;
        const EFI_STATUS status = file->Read(file, &bytes, reinterpret_cast<void*>(position));
        if (status != EFI_SUCCESS) return status;
        if (bytes == 0) return EFI_LOAD_ERROR;  // The file is shorter than its FileSize.
        position += bytes;
    }
    return EFI_SUCCESS;
}

EFI_STATUS append_named_file(EFI_FILE_PROTOCOL* root, option_text& text, file_buffer& buffer) {
    EFI_FILE_INFO info;
    take_file_name(text, info.FileName);

    EFI_FILE_PROTOCOL* file = nullptr;
    EFI_STATUS status = root->Open(root, &file, info.FileName.data(), EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to open file: %ls\n", info.FileName.data());
        return status;
    }
    const scope_guard close_file{[&] { file->Close(file); }};

    UINTN info_bytes = sizeof info;
    status = file->GetInfo(file, &EFI_FILE_INFO_ID, &info_bytes, &info);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to get file info\n");
    }

    const uint32_t offset = buffer.total_bytes;
    status = buffer.extend_by(info.FileSize);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to allocate memory for files\n");
    }

    // A directory reads as one record at a time, and firmware may fault on an unaligned one.
    status = (info.Attribute & EFI_FILE_DIRECTORY) != 0 && info.FileSize != 0
                 ? EFI_LOAD_ERROR
                 : read_whole(file, buffer.addr + offset, buffer.addr + buffer.total_bytes);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to read file\n");
    }
    return EFI_SUCCESS;
}

EFI_STATUS append_named_files(const EFI_LOADED_IMAGE_PROTOCOL* image, option_text text,
                              std::u16string_view option, file_buffer& buffer) {
    if (!take_option(text, option)) return EFI_SUCCESS;

    EFI_FILE_PROTOCOL* root = nullptr;
    EFI_STATUS status = open_image_volume(image, &root);
    if (status != EFI_SUCCESS) return status;
    do {
        status = append_named_file(root, text, buffer);
    } while (status == EFI_SUCCESS && take_option(text, option));
    root->Close(root);
    return status;
}

}  // namespace

EFI_STATUS load_option_named_files(const EFI_LOADED_IMAGE_PROTOCOL* image, const char16_t* option,
                                   uint32_t option_bytes, uintptr_t soft_limit,
                                   uintptr_t hard_limit, uintptr_t* addr_out, uint32_t* bytes_out) {
    if (addr_out == nullptr || bytes_out == nullptr) return EFI_INVALID_PARAMETER;

    const void* options = image->LoadOptions;
    uint32_t options_bytes = image->LoadOptionsSize;
    load_options_hook_noop(&options, &options_bytes);

    file_buffer buffer{soft_limit, hard_limit};
    const EFI_STATUS status = append_named_files(image, load_option_units(options, options_bytes),
                                                 {option, option_bytes / sizeof(char16_t)}, buffer);
    if (status != EFI_SUCCESS) {
        free_claimed_pages(buffer.total_bytes, buffer.addr);
        return status;
    }
    *addr_out = buffer.addr;
    *bytes_out = buffer.total_bytes;
    return EFI_SUCCESS;
}
