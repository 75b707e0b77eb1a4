#pragma once

#include "tools/ToolFamily.h"
#include "web/FastWebLookup.h"

// web_search, fetch_webpage and query_weather: the lookup gate, the address
// check of a fetch before any card, the approval rule with the turn's grants,
// the gate again right before the lookup, and the grants a lookup leaves.
// Their schemas reach the run loop apart from the catalogue.
class WebLookupToolFamily : public ToolFamily {
public:
    explicit WebLookupToolFamily(FastWebLookup lookup = FastWebLookup()) : m_lookup(std::move(lookup)) {}

    ToolPlace place() const override { return ToolPlace::webLookup; }
    bool handles(const QString& name) const override { return FastWebLookup::tool(name).has_value(); }
    ToolGate gate(const QString&) const override { return ToolGate::lookup; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override { return {}; }
    QCoro::Task<QString> perform(ToolCall& call) override;

    static inline const QString lightweightRefusal = QStringLiteral(
        "未访问该地址。请先用 web_search 检索，只能原样使用本轮搜索结果中的完整链接或用户提供的网址。若无相符结果，请说明无法核实。");

private:
    FastWebLookup m_lookup;
};
