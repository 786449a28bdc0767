#!/usr/bin/python3
"""Writes the product workbook the Excel import benchmark reads: ROWS data rows under a header,
16 columns, texts in a shared string table, cells with references, as Excel lays them out.

    /usr/bin/python3 make_bench_workbook.py out.xlsx [rows]
"""
import sys
import zipfile

COLUMNS = ["Артикул", "Название", "Описание", "Группа", "Цвет", "Размер", "Ед. изм.", "Кол-во",
           "Стоимость", "Наценка %", "Цена", "Сумма стоимости", "Сумма с наценкой", "Штрихкод",
           "Код", "ICPS"]
GROUPS = ["Обувь", "Одежда", "Аксессуары", "Головные уборы", "Сумки"]
COLORS = ["белый", "чёрный", "красный", "синий", "зелёный", "серый"]
SIZES = ["XS", "S", "M", "L", "XL", "36", "38", "40", "42"]

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def column_letter(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def row_values(i):
    quantity = i % 50 + 1
    cost = round(10 + (i % 997) * 0.37, 2)
    margin = 25.0 + i % 4 * 5
    price = round(cost * (1 + margin / 100), 2)
    return ["A-%06d" % i, "Товар номер %d" % i, "Описание товара %d" % (i % 1000),
            GROUPS[i % len(GROUPS)], COLORS[i % len(COLORS)], SIZES[i % len(SIZES)], "шт",
            quantity, cost, margin, price, round(quantity * cost, 2), round(quantity * price, 2),
            "46%011d" % i, 100000 + i, "%08d" % (i * 7 % 99999999)]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    target = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    strings = {}
    sheet = [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{NS}" '
             f'xmlns:r="{REL}"><dimension ref="A1:P{rows + 1}"/><sheetData>']
    for number, values in enumerate([COLUMNS] + [row_values(i) for i in range(rows)], start=1):
        cells = []
        for index, value in enumerate(values):
            ref = column_letter(index) + str(number)
            if isinstance(value, str):
                sst = strings.setdefault(value, len(strings))
                cells.append(f'<c r="{ref}" t="s"><v>{sst}</v></c>')
            else:
                cells.append(f'<c r="{ref}"><v>{value!r}</v></c>')
        sheet.append(f'<row r="{number}" spans="1:16">{"".join(cells)}</row>')
    sheet.append("</sheetData></worksheet>")
    shared = [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{NS}" '
              f'count="{len(strings)}" uniqueCount="{len(strings)}">']
    shared.extend(f"<si><t>{escape(text)}</t></si>" for text in strings)
    shared.append("</sst>")
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", f"""<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="{CT}.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{CT}.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="{CT}.sharedStrings+xml"/>
<Override PartName="/xl/styles.xml" ContentType="{CT}.styles+xml"/>
</Types>""")
        z.writestr("_rels/.rels", f"""<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>""")
        z.writestr("xl/workbook.xml", f"""<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="{NS}" xmlns:r="{REL}"><sheets><sheet name="Товары" sheetId="1" r:id="rId1"/></sheets></workbook>""")
        z.writestr("xl/_rels/workbook.xml.rels", f"""<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/></Relationships>""")
        z.writestr("xl/styles.xml", f"""<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="{NS}"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>
<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>
<cellXfs count="1"><xf xfId="0"/></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>""")
        z.writestr("xl/sharedStrings.xml", "".join(shared))
        z.writestr("xl/worksheets/sheet1.xml", "".join(sheet))


if __name__ == "__main__":
    main()
