#pragma once

#include "base/Errors.h"

// The in-app browser's own refusals, each with its fixed message.
class BrowserError : public UserFacingError {
public:
    enum class Kind { address, navigation, timeout, pageChanged, empty };

    explicit BrowserError(Kind kind) : UserFacingError(message(kind)), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

    static QString message(Kind kind)
    {
        switch (kind) {
        case Kind::address:
            return QStringLiteral("请输入有效的 HTTP 或 HTTPS 网页地址。");
        case Kind::navigation:
            return QStringLiteral("网页未能打开，详情可在浏览器中检查。");
        case Kind::timeout:
            return QStringLiteral("网页加载超时。");
        case Kind::pageChanged:
            return QStringLiteral("网页已切换，请重新选择要读取的页面。");
        case Kind::empty:
            return QStringLiteral("当前网页没有可读取的正文。");
        }
        return {};
    }

private:
    Kind m_kind;
};

// An exception thrown by a script that ran in a page, with the page's text of it.
class BrowserScriptError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};
