#include "index/uIncludeTexts.h"

#include "platform/uFileSystem.h"

namespace identifiers {

TIncludeTexts::TIncludeTexts() = default;
TIncludeTexts::~TIncludeTexts() = default;

TIncludeText TIncludeTexts::Get(const std::string& path)
{
    TEntry* entry;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        std::unique_ptr<TEntry>& slot = FEntries[path];
        if (!slot)
            slot = std::make_unique<TEntry>();
        entry = slot.get();
    }
    std::call_once(entry->Read, [&] {
        // Stamped before it is read: a change while it is read shows at the next refresh.
        entry->Stamp = StampOf(path);
        std::string reason;
        entry->Readable = platform::ReadLookedAtRegularFile(path, entry->Bytes, reason);
    });
    if (!entry->Readable)
        return {};
    TIncludeText text{&entry->Bytes, entry->Stamp, nullptr};
    if (entry->Uses.fetch_add(1) > 0) {
        std::call_once(entry->Lex, [&] {
            entry->Lexed = std::make_unique<const TLexedText>(entry->Bytes.c_str());
        });
        text.Lexed = entry->Lexed.get();
    }
    return text;
}

} // namespace identifiers
