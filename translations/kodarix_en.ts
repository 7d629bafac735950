<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>kx::BaseEdit</name>
    <message>
        <source>В поле «%1» есть символ %2, которого нет в кодировке базы (Windows-1251). Замените его или добавьте код в базу в UTF-8.</source>
        <translation>The field “%1” holds the character %2, which the base’s encoding (Windows-1251) lacks. Replace it or add the code to a UTF-8 base.</translation>
    </message>
    <message>
        <source>В файле базы есть нулевой байт: всё после него не видно, программа его не меняет.</source>
        <translation>The base file holds a zero byte: nothing after it is seen, so the program does not change the file.</translation>
    </message>
    <message>
        <source>Источник</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Поле «%1» не может содержать «;» или перевод строки: в файле базы они разделяют поля и строки.</source>
        <translation>The field “%1” cannot hold “;” or a line break: in the base file they separate fields and lines.</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Строка базы изменилась с тех пор, как её показали: поиск обновлён, повторите правку.</source>
        <translation>The base line has changed since it was shown: the search is updated, make the change again.</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Цоколевка</source>
        <translation>Pin-out</translation>
    </message>
</context>
<context>
    <name>kx::BaseLibrary</name>
    <message>
        <source>нет файла </source>
        <translation>no file </translation>
    </message>
</context>
<context>
    <name>kx::CodeForm</name>
    <message>
        <source>https://… — документ производителя</source>
        <translation>https://… — the manufacturer's document</translation>
    </message>
    <message>
        <source>База:</source>
        <translation>Base:</translation>
    </message>
    <message>
        <source>Ваша база; новое имя создаёт новую базу</source>
        <translation>Your base; a new name makes a new base</translation>
    </message>
    <message>
        <source>Добавить код</source>
        <translation>Add a code</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Изменить строку базы «%1»</source>
        <translation>Edit a line of the base “%1”</translation>
    </message>
    <message>
        <source>Источник:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Код:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Корпус:</source>
        <translation>Package:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Параметры:</source>
        <translation>Parameters:</translation>
    </message>
    <message>
        <source>Производитель:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Цоколевка:</source>
        <translation>Pin-out:</translation>
    </message>
    <message>
        <source>как напечатано на корпусе</source>
        <translation>as printed on the part</translation>
    </message>
    <message>
        <source>например BC847B</source>
        <translation>e.g. BC847B</translation>
    </message>
</context>
<context>
    <name>kx::Import</name>
    <message>
        <source>(пропустить)</source>
        <translation>(leave out)</translation>
    </message>
    <message>
        <source>(свой столбец)</source>
        <translation>(own column)</translation>
    </message>
    <message>
        <source>Источник</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Ни один столбец файла не назначен кодом.</source>
        <translation>No column of the file is set to be the code.</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Примечание</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Столбец «%1» назначен дважды.</source>
        <translation>The column “%1” is set twice.</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Цоколевка</source>
        <translation>Pin-out</translation>
    </message>
</context>
<context>
    <name>kx::ImportDialog</name>
    <message>
        <source>«,»</source>
        <translation>“,”</translation>
    </message>
    <message>
        <source>«;»</source>
        <translation>“;”</translation>
    </message>
    <message>
        <source>В имени базы есть знак, которого нет в кодировке Windows-1251.</source>
        <translation>The base name holds a character that Windows-1251 lacks.</translation>
    </message>
    <message>
        <source>Импорт: %1</source>
        <translation>Import: %1</translation>
    </message>
    <message>
        <source>Импортировать</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Имя новой базы:</source>
        <translation>New base name:</translation>
    </message>
    <message>
        <source>Кодировка %1, разделитель %2, строк: %3. Первая строка файла — заголовок.</source>
        <translation>Encoding %1, delimiter %2, rows: %3. The first line of the file is the header.</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>табуляция</source>
        <translation>tab</translation>
    </message>
</context>
<context>
    <name>kx::MarkingReader</name>
    <message>
        <source>Нет данных распознавания: не найден файл %1 (пакет tesseract-ocr-eng)</source>
        <translation>No recognition data: the file %1 is missing (package tesseract-ocr-eng)</translation>
    </message>
    <message>
        <source>Нет данных распознавания: не удалось загрузить eng.traineddata (пакет tesseract-ocr-eng)</source>
        <translation>No recognition data: eng.traineddata could not be loaded (package tesseract-ocr-eng)</translation>
    </message>
    <message>
        <source>Распознавание недоступно: не загружена библиотека Tesseract (пакет libtesseract5): %1</source>
        <translation>Reading photos is unavailable: the Tesseract library did not load (package libtesseract5): %1</translation>
    </message>
</context>
<context>
    <name>kx::MatchesModel</name>
    <message>
        <source>База</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Почему</source>
        <translation>Why</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Совпадение</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Цоколевка</source>
        <translation>Pin-out</translation>
    </message>
</context>
<context>
    <name>kx::MatchesTools</name>
    <message>
        <source>В имени базы «%1» есть знак, которого нет в кодировке Windows-1251.</source>
        <translation>The base name “%1” holds a character that Windows-1251 lacks.</translation>
    </message>
    <message>
        <source>Добавить код…</source>
        <translation>Add code…</translation>
    </message>
    <message>
        <source>Изменить…</source>
        <translation>Edit…</translation>
    </message>
    <message>
        <source>Импорт базы</source>
        <translation>Import a base</translation>
    </message>
    <message>
        <source>Импорт…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>Источник: %1</source>
        <translation>Source: %1</translation>
    </message>
    <message>
        <source>Таблицы (*.csv *.tsv *.txt);;Все файлы (*)</source>
        <translation>Tables (*.csv *.tsv *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Удалить из базы «%1» строку %2 (%3)?</source>
        <translation>Delete line %2 (%3) from the base “%1”?</translation>
    </message>
    <message>
        <source>Файл «%1» не импортирован: %2</source>
        <translation>The file “%1” was not imported: %2</translation>
    </message>
    <message>
        <source>Экспорт списка</source>
        <translation>Export the list</translation>
    </message>
    <message>
        <source>Экспорт…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>не указан</source>
        <translation>not given</translation>
    </message>
</context>
<context>
    <name>kx::MatchesWindow</name>
    <message>
        <source>%1 — первые %2 из %3</source>
        <translation>%1: the first %2 of %3</translation>
    </message>
    <message>
        <source>В параметрах</source>
        <translation>In parameters</translation>
    </message>
    <message>
        <source>Выводов</source>
        <translation>Leads</translation>
    </message>
    <message>
        <source>Код, как он напечатан: буквы завода и даты вокруг кода можно не убирать;
? — один нечитаемый знак, * — любые знаки</source>
        <translation>The code as printed: plant letters and dates around it may stay;
? is one unreadable character, * any characters</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Корпус под любым из его имён: SOT-23 = SOT23 = TO-236AB (PackageAliases.txt)</source>
        <translation>The package under any of its names: SOT-23 = SOT23 = TO-236AB (PackageAliases.txt)</translation>
    </message>
    <message>
        <source>Совпадения по всем базам</source>
        <translation>Matches in all bases</translation>
    </message>
    <message>
        <source>Тип прибора</source>
        <translation>Part type</translation>
    </message>
    <message>
        <source>Фото…</source>
        <translation>Photo…</translation>
    </message>
    <message>
        <source>близких</source>
        <translation>near</translation>
    </message>
    <message>
        <source>все корпуса</source>
        <translation>all packages</translation>
    </message>
    <message>
        <source>загружается %1…</source>
        <translation>loading %1…</translation>
    </message>
    <message>
        <source>любое</source>
        <translation>any</translation>
    </message>
    <message>
        <source>по началу</source>
        <translation>by start</translation>
    </message>
    <message>
        <source>по шаблону</source>
        <translation>by wildcard</translation>
    </message>
    <message>
        <source>показаны %1</source>
        <translation>shown %1</translation>
    </message>
    <message>
        <source>похожих</source>
        <translation>similar</translation>
    </message>
    <message>
        <source>расчётных значений</source>
        <translation>computed values</translation>
    </message>
    <message>
        <source>с метками производителя</source>
        <translation>with maker's marks</translation>
    </message>
    <message>
        <source>точных</source>
        <translation>exact</translation>
    </message>
</context>
<context>
    <name>kx::OwnBases</name>
    <message>
        <source>База «%1» не ваша: программа пишет только в базы, перечисленные в [OwnBases] файла config.ini.</source>
        <translation>The base “%1” is not yours: the program writes only to the bases listed under [OwnBases] in config.ini.</translation>
    </message>
    <message>
        <source>База «%1» уже есть в [Bases]: выберите другое имя.</source>
        <translation>The base “%1” is already in [Bases]: choose another name.</translation>
    </message>
    <message>
        <source>В папке данных уже есть «%1»: выберите другое имя.</source>
        <translation>The data folder already holds “%1”: choose another name.</translation>
    </message>
    <message>
        <source>Имя базы длиннее 100 знаков.</source>
        <translation>The base name is longer than 100 characters.</translation>
    </message>
    <message>
        <source>Имя базы не может начинаться или кончаться пробелом.</source>
        <translation>The base name cannot start or end with a space.</translation>
    </message>
    <message>
        <source>Имя базы не может начинаться с точки.</source>
        <translation>The base name cannot start with a dot.</translation>
    </message>
    <message>
        <source>Имя базы не может содержать «%1».</source>
        <translation>The base name cannot hold “%1”.</translation>
    </message>
    <message>
        <source>Имя базы пусто.</source>
        <translation>The base name is empty.</translation>
    </message>
    <message>
        <source>управляющий знак</source>
        <translation>a control character</translation>
    </message>
</context>
<context>
    <name>kx::PhotoFile</name>
    <message>
        <source>«%1» — не файл с изображением</source>
        <translation>“%1” is not a picture file</translation>
    </message>
    <message>
        <source>Изображение повреждено: заголовок обещает %1 × %2 точек, а в файле всего %3 байт</source>
        <translation>The picture is damaged: its header promises %1 × %2 pixels, but the file holds only %3 bytes</translation>
    </message>
    <message>
        <source>Изображение слишком велико (%1 МБ)</source>
        <translation>The picture is too large (%1 MB)</translation>
    </message>
    <message>
        <source>Изображение слишком велико: %1 × %2 точек (не более %3 Мпикс)</source>
        <translation>The picture is too large: %1 × %2 pixels (at most %3 megapixels)</translation>
    </message>
    <message>
        <source>Не удалось открыть «%1»: %2</source>
        <translation>Cannot open “%1”: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать изображение: %1</source>
        <translation>Cannot read the picture: %1</translation>
    </message>
    <message>
        <source>Ошибка чтения «%1»: %2</source>
        <translation>Error reading “%1”: %2</translation>
    </message>
    <message>
        <source>Пустое изображение</source>
        <translation>Empty picture</translation>
    </message>
    <message>
        <source>Файл «%1» слишком велик для фотографии (%2 МБ)</source>
        <translation>The file “%1” is too large for a photo (%2 MB)</translation>
    </message>
    <message>
        <source>Это не изображение или его формат не поддерживается</source>
        <translation>This is not a picture, or its format is not supported</translation>
    </message>
</context>
<context>
    <name>kx::PhotoWindow</name>
    <message>
        <source> Базы ещё загружаются…</source>
        <translation> The bases are still loading…</translation>
    </message>
    <message>
        <source>База</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>Изображения (*.jpg *.jpeg *.png *.bmp *.gif);;Все файлы (*)</source>
        <translation>Pictures (*.jpg *.jpeg *.png *.bmp *.gif);;All files (*)</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Код с фотографии</source>
        <translation>Code from a photo</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Наклон:</source>
        <translation>Tilt:</translation>
    </message>
    <message>
        <source>Обведите надпись рамкой, поверните снимок так, чтобы строка шла слева направо, и нажмите «Распознать».</source>
        <translation>Draw a frame around the marking, turn the photo so that the line runs from left to right, and press “Read”.</translation>
    </message>
    <message>
        <source>Открыть…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>Почему</source>
        <translation>Why</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Распознать</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Скорее всего «%1» — %2 (%3 %). Машинное чтение может ошибаться: сверьте код с деталью и выберите строку сами.</source>
        <translation>Most likely “%1”: %2 (%3 %). Machine reading can be wrong: check the code against the part and pick the line yourself.</translation>
    </message>
    <message>
        <source>Снимок %1 × %2. Обведите надпись рамкой и нажмите «Распознать».</source>
        <translation>Photo %1 × %2. Draw a frame around the marking and press “Read”.</translation>
    </message>
    <message>
        <source>Совпадение</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Уверенность</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>Фотография детали</source>
        <translation>Photo of the part</translation>
    </message>
    <message>
        <source>Чтение</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>нет в базах</source>
        <translation>not in the bases</translation>
    </message>
    <message>
        <source>похожие — выше</source>
        <translation>similar: above</translation>
    </message>
</context>
<context>
    <name>kx::Recognize</name>
    <message>
        <source>В рамке не прочитано ни одного знака</source>
        <translation>No character was read in the frame</translation>
    </message>
    <message>
        <source>В рамке нет надписи: она одного тона</source>
        <translation>The frame holds no marking: it is all one shade</translation>
    </message>
    <message>
        <source>Нет изображения</source>
        <translation>No picture</translation>
    </message>
    <message>
        <source>Рамка пуста: обведите надпись рамкой на снимке</source>
        <translation>The frame is empty: draw a frame around the marking on the photo</translation>
    </message>
    <message>
        <source>возможно</source>
        <translation>possibly</translation>
    </message>
    <message>
        <source>сомнительно</source>
        <translation>doubtful</translation>
    </message>
    <message>
        <source>уверенно</source>
        <translation>confident</translation>
    </message>
</context>
<context>
    <name>kx::Settings</name>
    <message>
        <source>Создан конфиг для программы</source>
        <translation>Created a config for the program</translation>
    </message>
</context>
<context>
    <name>kx::TForm1</name>
    <message>
        <source>Авторы:</source>
        <translation>Authors:</translation>
    </message>
    <message>
        <source>Все совпадения по всем базам…</source>
        <translation>All matches in all bases…</translation>
    </message>
    <message>
        <source>Выбор базы</source>
        <translation>Choose base</translation>
    </message>
    <message>
        <source>Где файл "%1" ?, забыл положить!!!</source>
        <translation>Where is the file "%1"? Forgot to put it there!!!</translation>
    </message>
    <message>
        <source>Корпус</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Найти далее</source>
        <translation>Find next</translation>
    </message>
    <message>
        <source>Найти назад</source>
        <translation>Find previous</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Поиск Datasheeta на разных сайтах</source>
        <translation>Search for a datasheet on the web</translation>
    </message>
    <message>
        <source>Поиск по коду</source>
        <translation>Find by code</translation>
    </message>
    <message>
        <source>Поиск по типу</source>
        <translation>Find by type</translation>
    </message>
    <message>
        <source>Просмотр Datasheet</source>
        <translation>View datasheet</translation>
    </message>
    <message>
        <source>Сообщество</source>
        <translation>Community</translation>
    </message>
    <message>
        <source>Тип прибора</source>
        <translation>Part type</translation>
    </message>
    <message>
        <source>Цоколевка</source>
        <translation>Pin-out</translation>
    </message>
    <message>
        <source>не найдено: Ctrl+F — похожие коды</source>
        <translation>not found: Ctrl+F for similar codes</translation>
    </message>
    <message>
        <source>нет значения для замены в поисковой строке</source>
        <translation>the search address has no place for the part type</translation>
    </message>
    <message>
        <source>нет значения поисковой строки</source>
        <translation>no address to search with</translation>
    </message>
    <message>
        <source>нет нужного datasheet</source>
        <translation>no datasheet for this part</translation>
    </message>
</context>
</TS>
