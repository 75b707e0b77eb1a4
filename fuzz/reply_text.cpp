// The suggestion tags of a reply and the code token scan.
#include "FuzzInput.h"

#include "ui/reply/CodeSyntaxTokenizer.h"
#include "ui/reply/ReplyElicitationParser.h"

// Runs one text through the suggestion parser, as finished and as still streaming, then through
// the tokenizer, checking sizes and positions but not what was recognised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t grammarByte = input.byte();
    const QString text = QString::fromUtf8(input.rest());

    for (const bool streaming : {false, true}) {
        const ParsedReplyElicitations parsed = ReplyElicitationParser::parse(text, streaming);
        FUZZ_CHECK(parsed.cleanBody.size() <= text.size());
    }

    using namespace CodeSyntaxTokenizer;
    // The remainder keeps the value between 0 and sql; a byte of sql + 1 gives 0.
    const auto grammar = static_cast<Grammar>(grammarByte % (int(Grammar::sql) + 1));
    qsizetype end = 0;
    for (const Token& token : tokens(text, grammar)) {
        // Left to right, non-overlapping, inside the text.
        FUZZ_CHECK(token.start >= end);
        FUZZ_CHECK(token.length > 0);
        FUZZ_CHECK(token.start + token.length <= text.size());
        // A token at 3 of length 4 makes 7 the least next start; gaps may follow.
        end = token.start + token.length;
    }
    return 0;
}
