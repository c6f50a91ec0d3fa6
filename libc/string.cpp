// The string and memory routines of <string.h>. They work byte by byte, which is right on any
// memory and at any alignment.

#include <cstddef>

namespace {

const unsigned char* as_bytes(const void* memory) {
    return static_cast<const unsigned char*>(memory);
}

int order_of(unsigned char left, unsigned char right) {
    return left < right ? -1 : 1;
}

}  // namespace

extern "C" {

void* memset(void* destination, int value, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    while (count-- > 0) *to++ = static_cast<unsigned char>(value);
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = as_bytes(source);
    while (count-- > 0) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    // The memcpy above copies upwards, so it may overlap in this direction.
    if (destination <= source) return memcpy(destination, source, count);

    auto* to = static_cast<unsigned char*>(destination);
    while (count-- > 0) to[count] = as_bytes(source)[count];
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    for (const unsigned char *a = as_bytes(left), *b = as_bytes(right); count-- > 0; ++a, ++b) {
        if (*a != *b) return order_of(*a, *b);
    }
    return 0;
}

const void* memchr(const void* memory, int value, size_t count) {
    for (const unsigned char* byte = as_bytes(memory); count-- > 0; ++byte) {
        if (*byte == static_cast<unsigned char>(value)) return byte;
    }
    return nullptr;
}

size_t strnlen(const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

size_t strlen(const char* text) {
    return strnlen(text, ~size_t{0});
}

int strncmp(const char* left, const char* right, size_t limit) {
    for (const unsigned char *a = as_bytes(left), *b = as_bytes(right); limit-- > 0; ++a, ++b) {
        if (*a != *b) return order_of(*a, *b);
        if (*a == '\0') break;
    }
    return 0;
}

int strcmp(const char* left, const char* right) {
    return strncmp(left, right, ~size_t{0});
}

const char* strchr(const char* text, int character) {
    for (; *text != static_cast<char>(character); ++text) {
        if (*text == '\0') return nullptr;
    }
    return text;
}

const char* strrchr(const char* text, int character) {
    const char* last = nullptr;
    do {
        if (*text == static_cast<char>(character)) last = text;
    } while (*text++ != '\0');
    return last;
}

const char* strstr(const char* haystack, const char* needle) {
    const size_t length = strlen(needle);
    for (; strncmp(haystack, needle, length) != 0; ++haystack) {
        if (*haystack == '\0') return nullptr;
    }
    return haystack;
}

}  // extern "C"
