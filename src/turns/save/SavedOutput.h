#pragma once

#include <QString>

// A file written for the model: where it went and whether it replaced one.
struct SavedOutput {
    QString path;           // as written; the name may carry a "-N" suffix
    bool replaced = false;  // false for every newly created file

    // "已保存文件 name" or "已新建文件 name", then "\n位置：" and the path.
    QString receipt() const;
};
