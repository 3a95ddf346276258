<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>NightChart</name>
    <message>
        <source>min. {altitude}°</source>
        <translation>min. {altitude}°</translation>
    </message>
    <message>
        <source>not classified</source>
        <translation>nicht klassifiziert</translation>
    </message>
    <message>
        <source>{minutes} min window</source>
        <translation>{minutes} min Fenster</translation>
    </message>
    <message>
        <source>analysis pending</source>
        <translation>Analyse ausstehend</translation>
    </message>
    <message>
        <source>{usable}/{captured} min</source>
        <translation>{usable}/{captured} min</translation>
    </message>
    <message>
        <source>{minutes} · preliminary</source>
        <translation>{minutes} · vorläufig</translation>
    </message>
    <message>
        <source>{start}–{end} · {duration} s</source>
        <translation>{start}–{end} · {duration} s</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Not classified</source>
        <translation>Nicht klassifiziert</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Suitable</source>
        <translation>Geeignet</translation>
    </message>
    <message>
        <source>Excluded</source>
        <translation>Ausgeschlossen</translation>
    </message>
    <message>
        <source>Filter: {filter}</source>
        <translation>Filter: {filter}</translation>
    </message>
    <message>
        <source>{line} assessment: {status}</source>
        <translation>{line}-Bewertung: {status}</translation>
    </message>
    <message>
        <source>Nothing to show yet.</source>
        <translation>Noch nichts anzuzeigen.</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Moon</source>
        <translation>Mond</translation>
    </message>
    <message>
        <source>Astronomical night</source>
        <translation>Astronomische Nacht</translation>
    </message>
    <message>
        <source>Nautical twilight</source>
        <translation>Nautische Dämmerung</translation>
    </message>
    <message>
        <source>Suitable window</source>
        <translation>Geeignetes Fenster</translation>
    </message>
    <message>
        <source>Recorded exposure</source>
        <translation>Aufgenommene Belichtung</translation>
    </message>
    <message>
        <source>usable / recorded minutes</source>
        <translation>brauchbare / aufgenommene Minuten</translation>
    </message>
    <message>
        <source>Altitude</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>above horizon</source>
        <translation>über dem Horizont</translation>
    </message>
    <message>
        <source>Transit</source>
        <translation>Kulmination</translation>
    </message>
    <message>
        <source>Astronomical midnight</source>
        <translation>Astronomische Mitternacht</translation>
    </message>
    <message>
        <source>Sky at target</source>
        <translation>Himmel am Ziel</translation>
    </message>
    <message>
        <source>higher is darker</source>
        <translation>höher ist dunkler</translation>
    </message>
    <message numerus="yes">
        <source>%n recorded minutes</source>
        <comment>after "of"</comment>
        <translation>
            <numerusform>%n aufgenommenen Minute</numerusform>
            <numerusform>%n aufgenommenen Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{line}: %n of {recorded} were judged usable.</source>
        <translation>
            <numerusform>{line}: %n von {recorded} wurde als brauchbar beurteilt.</numerusform>
            <numerusform>{line}: %n von {recorded} wurden als brauchbar beurteilt.</numerusform>
        </translation>
    </message>
</context>
</TS>
