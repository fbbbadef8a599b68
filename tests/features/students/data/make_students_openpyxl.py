#!/usr/bin/python3
# Writes students_openpyxl.xlsx, the import test's workbook from a producer
# other than the one the tests use. Run once by hand (Debian's
# python3-openpyxl); the file is kept beside this script.
import datetime
import openpyxl

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Студенты"
rows = [
    ["Иван", "Петрович", "Сидоров", "М", datetime.date(1985, 2, 1), "+7 900 000-00-01", "мама", 79001234567],
    ["Анна", None, None, "ж", "01.02.1985"],
    ["Борис", None, None, 1, "1.2.1985"],
    ["Вера", None, None, "0", "01.02.1985 года"],
    ["Глеб", None, None, None, "1985-02-01"],
    ["Дарья", None, None, "жен.", 31079],
    [],
    [],
    [None, "Отчество", None, "Пол", "Дата рождения", "12"],
    ["Ева", None, None, None, True],
]
for number, row in enumerate(rows, start=1):
    for column, value in enumerate(row, start=1):
        if value is not None:
            sheet.cell(row=number, column=column, value=value)
sheet.cell(row=1, column=4).font = openpyxl.styles.Font(bold=True)
book.save("students_openpyxl.xlsx")
