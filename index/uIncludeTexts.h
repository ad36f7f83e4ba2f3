#pragma once
// The include files' texts of one refresh, shared by its units and threads: a file is stamped
// and read once while it is kept, however many units include it, and lexed once when it is read
// a second time (the tokens of a file read only once would be kept for nothing). What is kept is
// bounded: the files used longest ago make room, and are read again when a unit asks for them
// later (units come in path order, so that the units of a folder mostly find theirs kept).

#include "index/uFileStamp.h"
#include "index/uLexedText.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace identifiers {

struct TIncludeText {
    const std::string* Bytes = nullptr; ///< null: the file cannot be read
    TFileStamp Stamp;                   ///< taken before it was read
    /// Its tokens, when it was read before while kept; null: lex Bytes.
    const TLexedText* Lexed = nullptr;
    std::shared_ptr<const void> Hold; ///< keeps Bytes and Lexed while the caller scans
};

class TIncludeTexts {
public:
    /// Keeps up to about `keptBytes` of texts and tokens.
    explicit TIncludeTexts(size_t keptBytes = 16u << 20);
    ~TIncludeTexts();
    TIncludeTexts(const TIncludeTexts&) = delete;
    TIncludeTexts& operator=(const TIncludeTexts&) = delete;

    /// The file at `path` (normalised, looked at already by the include lookup). Any thread.
    TIncludeText Get(const std::string& path);

private:
    struct TEntry {
        std::once_flag Read, Lex;
        bool Readable = false;
        TFileStamp Stamp;
        std::string Bytes;
        std::unique_ptr<const TLexedText> Lexed;
        std::atomic<int> Uses{0};
        // Guarded by the owner's lock.
        bool Kept = true;
        size_t Counted = 0;
        std::list<std::string>::iterator Place;
    };

    void Count(TEntry& entry, size_t bytes);

    const size_t FKeptBytes;
    std::mutex FLock;
    std::unordered_map<std::string, std::shared_ptr<TEntry>> FEntries;
    std::list<std::string> FRecent; // the kept files' paths, the latest used first
    size_t FCounted = 0;
};

} // namespace identifiers
