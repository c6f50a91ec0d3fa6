#include "stub/runtime/options.h"

#include <cstring>

#include "option_flags.h"
#include "stub/runtime/command_line.h"
#include "stub/runtime/display_request.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/text.h"

int32_t message_threshold = 7;
bool initrd_disabled = false;
bool virtual_map_disabled = false;
bool quiesce_pci_on_exit = false;
bool random_base_disabled = true;
bool chunking_disabled = false;
bool spare_policy_flag = false;

namespace {

constexpr int32_t QUIET_THRESHOLD = 4;
constexpr int32_t DEBUG_THRESHOLD = 10;

void apply_efi_list(const char* list) {
    chunking_disabled = option_list_contains(list, "nochunk");
    virtual_map_disabled = option_list_contains(list, "novamap");
    spare_policy_flag = false;
    if (option_list_contains(list, "disable_early_pci_dma")) quiesce_pci_on_exit = true;
    if (option_list_contains(list, "no_disable_early_pci_dma")) quiesce_pci_on_exit = false;
    if (option_list_contains(list, "debug")) message_threshold = DEBUG_THRESHOLD;
}

void apply_option(const char* name, const char* value) {
    if (strcmp(name, "nokaslr") == 0) random_base_disabled = true;
    if (strcmp(name, "quiet") == 0) message_threshold = QUIET_THRESHOLD;
    if (strcmp(name, "noinitrd") == 0) initrd_disabled = true;
    if (value == nullptr) return;
    if (strcmp(name, "efi") == 0) apply_efi_list(value);
    if (strcmp(name, "video") == 0 && take_prefix(value, "efifb:")) parse_display_request(value);
}

}  // namespace

char* take_next_token(char* args, char** name, char** value) {
    bool quoted = *args == '"';
    if (quoted) ++args;

    char* split = nullptr;
    char* stop = args;
    for (bool in_quotes = quoted; *stop != '\0' && (in_quotes || !is_blank(*stop)); ++stop) {
        if (*stop == '=' && split == nullptr && stop != args) split = stop;
        if (*stop == '"') in_quotes = !in_quotes;
    }

    *name = args;
    *value = nullptr;
    if (split != nullptr) {
        *split = '\0';
        *value = split + 1;
        if (**value == '"') {
            ++*value;
            quoted = true;
        }
    }
    if (quoted && stop[-1] == '"') stop[-1] = '\0';

    if (*stop != '\0') *stop++ = '\0';
    return skip_blank_chars(stop);
}

EFI_STATUS apply_boot_options(const char* text) {
    if (text == nullptr) return EFI_SUCCESS;

    const size_t length = strnlen(text, LONGEST_COMMAND_LINE);
    char* copy = nullptr;
    const EFI_STATUS status = allocate_pool(EfiLoaderData, length + 1, &copy);
    if (status != EFI_SUCCESS) return status;
    memcpy(copy, text, length);
    copy[length] = '\0';

    for (char* rest = skip_blank_chars(copy); *rest != '\0';) {
        char* name = nullptr;
        char* value = nullptr;
        rest = take_next_token(rest, &name, &value);
        if (value == nullptr && strcmp(name, "--") == 0) break;
        apply_option(name, value);
    }

    free_pool(copy);
    return EFI_SUCCESS;
}
