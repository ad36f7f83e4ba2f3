#include "index/uIncludeTexts.h"

#include "platform/uFileSystem.h"

namespace identifiers {

TIncludeTexts::TIncludeTexts(size_t keptBytes) : FKeptBytes(keptBytes) {}

TIncludeTexts::~TIncludeTexts() = default;

// Adds what the entry now holds to what is kept, and lets the files used longest ago go while
// more than the bound is kept (never the one just used).
void TIncludeTexts::Count(TEntry& entry, size_t bytes)
{
    const std::lock_guard<std::mutex> guard(FLock);
    if (!entry.Kept)
        return;
    entry.Counted += bytes;
    FCounted += bytes;
    while (FCounted > FKeptBytes && FRecent.size() > 1) {
        const auto oldest = FEntries.find(FRecent.back());
        TEntry& gone = *oldest->second;
        gone.Kept = false;
        FCounted -= gone.Counted;
        FRecent.pop_back();
        FEntries.erase(oldest);
    }
}

TIncludeText TIncludeTexts::Get(const std::string& path)
{
    std::shared_ptr<TEntry> entry;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        std::shared_ptr<TEntry>& slot = FEntries[path];
        if (!slot) {
            slot = std::make_shared<TEntry>();
            FRecent.push_front(path);
            slot->Place = FRecent.begin();
        } else if (slot->Place != FRecent.begin()) {
            FRecent.splice(FRecent.begin(), FRecent, slot->Place);
        }
        entry = slot;
    }
    std::call_once(entry->Read, [&] {
        // Stamped before it is read, from the descriptor it is read through (no second look
        // at the path): a change while it is read shows at the next refresh.
        std::string reason;
        platform::TReadStatus status;
        entry->Readable = platform::ReadLookedAtRegularFile(path, entry->Bytes, reason,
                                                            platform::MaxReadFileSize, &status);
        if (entry->Readable)
            entry->Stamp = {status.Size, status.MTimeNs};
        Count(*entry, entry->Bytes.capacity());
    });
    if (!entry->Readable)
        return {};
    TIncludeText text{&entry->Bytes, entry->Stamp, nullptr, entry};
    if (entry->Uses.fetch_add(1) > 0) {
        std::call_once(entry->Lex, [&] {
            entry->Lexed = std::make_unique<const TLexedText>(entry->Bytes.c_str());
            Count(*entry, entry->Lexed->Tokens().capacity() * sizeof(TLexedToken));
        });
        text.Lexed = entry->Lexed.get();
    }
    return text;
}

} // namespace identifiers
