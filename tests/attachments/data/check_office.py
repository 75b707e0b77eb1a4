"""Checks written office files with readers other than ours: zipfile (CRC,
stored entries), the XML of every part, then openpyxl or python-docx.
Prints SKIP: <reason> when a reader module is missing."""
import re
import sys
import zipfile
import xml.dom.minidom


def check_zip(path):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        assert bad is None, "CRC mismatch in %s" % bad
        for info in archive.infolist():
            assert info.compress_type == zipfile.ZIP_STORED, info.filename
            assert info.date_time == (1980, 1, 1, 0, 0, 0), info.date_time
            if info.filename.endswith(".xml") or info.filename.endswith(".rels"):
                xml.dom.minidom.parseString(archive.read(info))


def unescape_xstring(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def first_row_text(path, column):
    with zipfile.ZipFile(path) as archive:
        sheet = xml.dom.minidom.parseString(archive.read("xl/worksheets/sheet1.xml"))
    cell = sheet.getElementsByTagName("row")[0].getElementsByTagName("c")[column]
    text = "".join(node.data for t in cell.getElementsByTagName("t") for node in t.childNodes if node.nodeType == node.TEXT_NODE)
    return unescape_xstring(text)


def check_workbook(path, rows):
    try:
        import openpyxl
    except ImportError:
        print("SKIP: python3-openpyxl is not installed")
        return
    book = openpyxl.load_workbook(path)
    assert book.sheetnames == ["工作表"], book.sheetnames
    sheet = book.active
    got = [[cell.value for cell in row] for row in sheet.iter_rows()]
    assert len(got) == rows, len(got)
    if rows:
        assert got[0][0] == 0 and isinstance(got[0][0], int), got[0][:3]
        assert got[0][1] == "a<b>&\"c\"", got[0][1]
        # Some openpyxl versions leave the _xHHHH_ escapes of inline strings as they stand;
        # this cell is read from the part itself, as a spreadsheet program decodes it.
        assert first_row_text(path, 2) == "_x0041_", first_row_text(path, 2)
        assert got[0][3] == 3.25, got[0][3]
        assert got[0][4] == "007", got[0][4]
        assert got[0][5] == "多行\n文本", got[0][5]
        assert got[-1][-1] is not None


def check_document(path):
    try:
        import docx
    except ImportError:
        print("SKIP: python3-docx is not installed")
        return
    document = docx.Document(path)
    texts = [p.text for p in document.paragraphs]
    assert texts[0] == "季度报告", texts[:3]
    assert document.paragraphs[0].runs[0].bold
    assert "概要" in texts
    bold = [run.text for p in document.paragraphs for run in p.runs if run.bold]
    assert "重点" in bold, bold
    assert any(t.startswith("•  ") for t in texts), texts
    assert "int main() {}" in texts
    assert len(document.tables) == 1
    table = document.tables[0]
    assert len(table.columns) == 63, len(table.columns)
    assert table.rows[1].cells[62].text == "v62"
    section = document.sections[0]
    assert section.page_width == 11906 * 635 and section.page_height == 16838 * 635


def main():
    kind, path = sys.argv[1], sys.argv[2]
    check_zip(path)
    if kind == "xlsx":
        check_workbook(path, int(sys.argv[3]))
    else:
        check_document(path)
    print("OK")


main()
