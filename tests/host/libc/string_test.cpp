#include <cstring>
#include <string>

#include <gtest/gtest.h>

// The image's routines, under the names that libc/CMakeLists.txt gives them on the host.
extern "C" {
void* image_memset(void*, int, size_t);
void* image_memcpy(void*, const void*, size_t);
void* image_memmove(void*, const void*, size_t);
int image_memcmp(const void*, const void*, size_t);
const void* image_memchr(const void*, int, size_t);
size_t image_strlen(const char*);
size_t image_strnlen(const char*, size_t);
int image_strcmp(const char*, const char*);
int image_strncmp(const char*, const char*, size_t);
const char* image_strchr(const char*, int);
const char* image_strrchr(const char*, int);
const char* image_strstr(const char*, const char*);
}

namespace {

constexpr std::array TEXTS{"", "a", "ab", "abab", "abc", "aabc", "b", "a\xe9", "\xe9\xff"};

int sign(int value) {
    return std::clamp(value, -1, 1);
}

TEST(String, SearchesAgreeWithTheHostLibrary) {
    for (const char* text : TEXTS) {
        SCOPED_TRACE(text);
        EXPECT_EQ(image_strlen(text), strlen(text));
        EXPECT_EQ(image_strnlen(text, 2), strnlen(text, 2));
        for (const int character : {0, +'a', +'b', +'z', 0xe9, 0x100 + 'a'}) {
            EXPECT_EQ(image_strchr(text, character), strchr(text, character));
            EXPECT_EQ(image_strrchr(text, character), strrchr(text, character));
            EXPECT_EQ(image_memchr(text, character, strlen(text)),
                      memchr(text, character, strlen(text)));
        }
        for (const char* needle : TEXTS) {
            EXPECT_EQ(image_strstr(text, needle), strstr(text, needle));
        }
    }
}

TEST(String, ComparisonsAreUnsignedAndGiveMinusOneZeroOrOne) {
    for (const char* left : TEXTS) {
        for (const char* right : TEXTS) {
            SCOPED_TRACE(std::string{left} + " against " + right);
            EXPECT_EQ(image_strcmp(left, right), sign(strcmp(left, right)));
            for (const size_t limit : {0U, 1U, 2U, 9U}) {
                EXPECT_EQ(image_strncmp(left, right, limit), sign(strncmp(left, right, limit)));
            }
        }
    }
    EXPECT_EQ(image_memcmp("a\0\x80", "a\0\x7f", 3), 1);
    EXPECT_EQ(image_memcmp("a\0\x80", "a\0\x7f", 2), 0);
}

TEST(String, CopiesTouchOnlyTheirRangeAndMayOverlapEitherWay) {
    std::string text = "0123456789";
    EXPECT_EQ(image_memmove(&text[2], &text[0], 5), &text[2]);
    EXPECT_EQ(text, "0101234789");
    EXPECT_EQ(image_memmove(&text[3], &text[5], 5), &text[3]);
    EXPECT_EQ(text, "0103478989");
    EXPECT_EQ(image_memcpy(&text[1], "ab", 2), &text[1]);
    EXPECT_EQ(image_memset(&text[7], 0x100 + '-', 2), &text[7]);
    EXPECT_EQ(text, "0ab3478--9");
}

}  // namespace
