<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>kx::CommandLine</name>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 требует значения</translation>
    </message>
    <message>
        <source>%1 rows imported into the base %2</source>
        <translation>Строк импортировано в базу %2: %1</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 не принимает значения</translation>
    </message>
    <message>
        <source>--as and --columns go with --import</source>
        <translation>--as и --columns даются вместе с --import</translation>
    </message>
    <message>
        <source>--base takes the name of a base folder, not a path: %1</source>
        <translation>--base принимает имя папки базы, а не путь: %1</translation>
    </message>
    <message>
        <source>--columns names %1 columns, the file has %2</source>
        <translation>--columns называет столбцов: %1, а в файле их %2</translation>
    </message>
    <message>
        <source>--columns: unknown column "%1" (known: %2)</source>
        <translation>--columns: неизвестный столбец "%1" (известны: %2)</translation>
    </message>
    <message>
        <source>--import needs --as NAME, the new base's name</source>
        <translation>--import требует --as ИМЯ, имя новой базы</translation>
    </message>
    <message>
        <source>--import takes only --as, --columns and --data</source>
        <translation>--import принимает только --as, --columns и --data</translation>
    </message>
    <message>
        <source>--lang takes ru or en, not %1</source>
        <translation>--lang принимает ru или en, а не %1</translation>
    </message>
    <message>
        <source>--pins needs a lead count from 1 to 999</source>
        <translation>--pins требует числа выводов от 1 до 999</translation>
    </message>
    <message>
        <source>Kodarix: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
The command line needs none: see 'Kodarix --help'.
</source>
        <translation>Kodarix: нет экрана, чтобы открыть окно (не задано ни DISPLAY, ни WAYLAND_DISPLAY).
Командной строке экран не нужен: см. 'Kodarix --help'.
</translation>
    </message>
    <message>
        <source>Try 'Kodarix --help'.
</source>
        <translation>Справка: 'Kodarix --help'.
</translation>
    </message>
    <message>
        <source>Usage: Kodarix --find CODE | --type TYPE | --photo FILE [--similar] [--package NAME]
               [--pins N] [--base NAME] [--csv] [--data DIR] [--lang ru|en]
       Kodarix --import FILE --as NAME [--columns LIST] [--data DIR] [--lang ru|en]
       Kodarix --help | --version
Without options the program opens its window; with --data DIR or --lang alone it
opens its window on that data folder or in that language.

  --find CODE   rows whose marking code is CODE, in every base of [Bases]
  --type TYPE   rows whose part type is TYPE
  --photo FILE  read the marking from a picture cropped to it (JPEG, PNG, BMP,
                GIF) and look up the likeliest readings as codes
  --similar     also what the text may stand for, in this order: codes that look
                alike (letter case ignored, and 0/O/D/Q, 1/I/L/l, 2/Z, 5/S, 6/G/b,
                8/B, 9/g/q, U/V and the Cyrillic capitals drawn like Latin ones taken
                for each other); the code inside the text with up to three characters
                a maker prints around it (1Ft: 1F and a plant letter); ? for one
                unreadable character and * for any run; the start of a longer code;
                one character missing or one too many
  --package NAME  only rows of that package, under any of its names (SOT-23 is
                SOT23 and TO-236AB; PackageAliases.txt of the data folder adds names)
  --pins N      only rows whose package has N leads
  --base NAME   search only that base
  --csv         print the rows as CSV (RFC 4180, UTF-8, CR LF) instead
  --data DIR    read config.ini and the bases from DIR instead of the data folder
  --lang ru|en  the language of the messages and of the window: Russian or English
                (without it, Russian where the desktop's language is Russian)
  --import FILE make a new base of your own from a CSV, TSV or semicolon file
                (delimiter, quoting and encoding detected; a header row first)
  --as NAME     the new base's folder name; it is added to [Bases]
  --columns LIST  what each column of FILE becomes, in order, separated by ",":
                code, type, maker, pinout, package, parameters, source, notes,
                extra (a further column) or - (left out); without it the
                header captions decide

Output: tab-separated UTF-8 lines, a header line first: base, code, type,
manufacturer, pin-out, package, parameters, match, why, source. match is one word for how
the row matched (exact, similar, printed, wildcard, start, near, computed), in that
order; why says it in a few words ("`O` read as `0` at place 2"). For --find, the
values a resistor, capacitor or inductor code stands for follow as computed lines.
source is the row's source address, from its base's column "Источник".
For --photo, the readings come first (reading, confidence from 0 to 1, likeliest
first), then the matches of each with the reading as a last column.
Exit status: 0 when a base row matched, 1 when none did, 2 on an error.
</source>
        <translation>Запуск: Kodarix --find КОД | --type ТИП | --photo ФАЙЛ [--similar] [--package ИМЯ]
               [--pins N] [--base ИМЯ] [--csv] [--data ПАПКА] [--lang ru|en]
       Kodarix --import ФАЙЛ --as ИМЯ [--columns СПИСОК] [--data ПАПКА] [--lang ru|en]
       Kodarix --help | --version
Без параметров программа открывает своё окно; с одним --data ПАПКА или --lang она
открывает окно на этой папке данных или на этом языке.

  --find КОД    строки, чей код маркировки равен КОД, во всех базах из [Bases]
  --type ТИП    строки, чей тип прибора равен ТИП
  --photo ФАЙЛ  прочитать маркировку со снимка, обрезанного по ней (JPEG, PNG, BMP,
                GIF), и искать самые вероятные прочтения как коды
  --similar     ещё и то, что может означать текст, в таком порядке: похожие по виду
                коды (без учёта регистра, и 0/O/D/Q, 1/I/L/l, 2/Z, 5/S, 6/G/b, 8/B,
                9/g/q, U/V и кириллические заглавные, похожие на латинские, принимаются
                друг за друга); код внутри текста, вокруг которого производитель
                печатает до трёх знаков (1Ft: 1F и буква завода); ? вместо одного
                нечитаемого знака и * вместо любых; начало более длинного кода;
                один знак пропущен или один лишний
  --package ИМЯ только строки этого корпуса, под любым из его имён (SOT-23 — это
                SOT23 и TO-236AB; PackageAliases.txt в папке данных добавляет имена)
  --pins N      только строки, у корпуса которых N выводов
  --base ИМЯ    искать только в этой базе
  --csv         вывести строки в CSV (RFC 4180, UTF-8, CR LF)
  --data ПАПКА  читать config.ini и базы из ПАПКИ, а не из папки данных
  --lang ru|en  язык сообщений и окна: русский или английский
                (без него — русский, если язык рабочего стола русский)
  --import ФАЙЛ сделать новую свою базу из файла CSV, TSV или с точкой с запятой
                (разделитель, кавычки и кодировка определяются; первая строка — заголовок)
  --as ИМЯ      имя папки новой базы; она добавляется в [Bases]
  --columns СПИСОК  чем становится каждый столбец ФАЙЛА, по порядку, через ",":
                code, type, maker, pinout, package, parameters, source, notes,
                extra (ещё один столбец) или - (пропустить); без него решают
                подписи заголовка

Вывод: строки UTF-8 через табуляцию, первой — строка заголовка: base, code, type,
manufacturer, pin-out, package, parameters, match, why, source. match — одно слово о том,
как совпала строка (exact, similar, printed, wildcard, start, near, computed), в этом
порядке; why говорит это в нескольких словах по-английски ("`O` read as `0` at place 2").
Для --find за ними следуют строками computed значения, которые означает код резистора,
конденсатора или катушки. source — адрес источника строки из столбца "Источник" её базы.
Для --photo сначала идут прочтения (reading, уверенность от 0 до 1, самые вероятные
первыми), затем совпадения каждого с прочтением в последнем столбце.
Код выхода: 0, если совпала строка базы, 1, если ни одна, 2 при ошибке.
</translation>
    </message>
    <message>
        <source>give one of --find, --type and --photo</source>
        <translation>укажите что-то одно: --find, --type или --photo</translation>
    </message>
    <message>
        <source>no config.ini in %1</source>
        <translation>нет config.ini в %1</translation>
    </message>
    <message>
        <source>no folder %1</source>
        <translation>нет папки %1</translation>
    </message>
    <message>
        <source>nothing to search: give --find CODE, --type TYPE or --photo FILE</source>
        <translation>нечего искать: укажите --find КОД, --type ТИП или --photo ФАЙЛ</translation>
    </message>
    <message>
        <source>the base name is not valid UTF-8</source>
        <translation>имя базы — не правильный UTF-8</translation>
    </message>
    <message>
        <source>the name %1 holds a character Windows-1251 lacks</source>
        <translation>в имени %1 есть знак, которого нет в Windows-1251</translation>
    </message>
    <message>
        <source>the photo's file name is empty</source>
        <translation>имя файла фотографии пусто</translation>
    </message>
    <message>
        <source>the text to search is empty</source>
        <translation>текст для поиска пуст</translation>
    </message>
    <message>
        <source>the text to search is not valid UTF-8</source>
        <translation>текст для поиска — не правильный UTF-8</translation>
    </message>
    <message>
        <source>this build imports no files</source>
        <translation>эта сборка не импортирует файлы</translation>
    </message>
    <message>
        <source>this build reads no photos</source>
        <translation>эта сборка не читает фотографии</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>лишний аргумент %1</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
</context>
<context>
    <name>kx::Csv</name>
    <message>
        <source>%1 fields where the header has %2</source>
        <translation>полей %1, а в заголовке %2</translation>
    </message>
    <message>
        <source>UTF-16 text; save the file as UTF-8 or Windows-1251</source>
        <translation>текст в UTF-16; сохраните файл в UTF-8 или Windows-1251</translation>
    </message>
    <message>
        <source>a NUL byte: this is not a text file</source>
        <translation>нулевой байт: это не текстовый файл</translation>
    </message>
    <message>
        <source>a quoted field is never closed</source>
        <translation>поле в кавычках не закрыто</translation>
    </message>
    <message>
        <source>byte 0x98, which is neither UTF-8 nor a Windows-1251 character</source>
        <translation>байт 0x98: это не UTF-8 и не знак Windows-1251</translation>
    </message>
    <message>
        <source>invalid UTF-8 (byte %1)</source>
        <translation>неправильный UTF-8 (байт %1)</translation>
    </message>
    <message>
        <source>line %1: </source>
        <translation>строка %1: </translation>
    </message>
    <message>
        <source>more than %1 fields</source>
        <translation>больше %1 полей</translation>
    </message>
    <message>
        <source>no header row: the file is empty</source>
        <translation>нет строки заголовка: файл пуст</translation>
    </message>
    <message>
        <source>text after the closing quote of a field</source>
        <translation>текст после закрывающей кавычки поля</translation>
    </message>
    <message>
        <source>the field "%1" holds a ";" or a line break, which a base file cannot hold</source>
        <translation>в поле "%1" есть «;» или перевод строки, которых в файле базы быть не может</translation>
    </message>
    <message>
        <source>the file is larger than %1 MiB</source>
        <translation>файл больше %1 МиБ</translation>
    </message>
</context>
</TS>
