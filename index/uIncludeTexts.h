#pragma once
// The include files' texts of one refresh, shared by its units and threads: each file is stamped
// and read once, however many units include it, and lexed once when it is read a second time
// (the tokens of a file read only once would be kept for nothing).

#include "index/uFileStamp.h"
#include "index/uLexedText.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace identifiers {

struct TIncludeText {
    const std::string* Bytes = nullptr; ///< null: the file cannot be read
    TFileStamp Stamp;                   ///< taken before it was read
    /// Its tokens, when it was read before in this refresh; null: lex Bytes.
    const TLexedText* Lexed = nullptr;
};

class TIncludeTexts {
public:
    TIncludeTexts();
    ~TIncludeTexts();
    TIncludeTexts(const TIncludeTexts&) = delete;
    TIncludeTexts& operator=(const TIncludeTexts&) = delete;

    /// The file at `path` (normalised, looked at already by the include lookup). Any thread;
    /// what it gives lives as long as this object.
    TIncludeText Get(const std::string& path);

private:
    struct TEntry {
        std::once_flag Read, Lex;
        bool Readable = false;
        TFileStamp Stamp;
        std::string Bytes;
        std::unique_ptr<const TLexedText> Lexed;
        std::atomic<int> Uses{0};
    };

    std::mutex FLock;
    std::unordered_map<std::string, std::unique_ptr<TEntry>> FEntries;
};

} // namespace identifiers
