// The reply block parser: a text that grows at its end, as a streamed reply
// does, parses as the same text given whole.
#include "FuzzInput.h"

#include "markdown/ReplyBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t step = 1 + input.byte() % 32;
    const QString text = QString::fromUtf8(input.rest());

    const QList<ReplyBlock> whole = ReplyBlock::parse(text);
    ReplyBlockStream stream;
    for (qsizetype end = 0; end < text.size(); end += step) {
        const qsizetype first = stream.update(text.left(end));
        FUZZ_CHECK(first >= 0 && first <= stream.blocks().size());
    }
    stream.update(text);
    FUZZ_CHECK(stream.blocks() == whole);
    return 0;
}
