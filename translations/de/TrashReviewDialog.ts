<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TrashReviewDialog</name>
    <message>
        <source>{name} · {start}</source>
        <translation>{name} · {start}</translation>
    </message>
    <message>
        <source>Move to trash?</source>
        <translation>In den Papierkorb verschieben?</translation>
    </message>
    <message>
        <source>Restore from trash?</source>
        <translation>Aus dem Papierkorb wiederherstellen?</translation>
    </message>
    <message>
        <source>This version moves to the CORVANE trash. Storage remains occupied. You can restore it later. Other backup versions and your originals remain available.</source>
        <translation>Diese Version wandert in den CORVANE-Papierkorb. Der Speicherplatz bleibt belegt. Sie können sie später wiederherstellen. Andere Sicherungsversionen und Ihre Originale bleiben verfügbar.</translation>
    </message>
    <message>
        <source>This version returns to the list of backup versions. Nothing that exists is overwritten. Afterwards, Check integrity confirms that its files are still intact.</source>
        <translation>Diese Version kehrt in die Liste der Sicherungsversionen zurück. Nichts Vorhandenes wird überschrieben. Danach bestätigt „Integrität prüfen“, dass ihre Dateien noch intakt sind.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Move to trash</source>
        <translation>In den Papierkorb</translation>
    </message>
    <message>
        <source>Restore version</source>
        <translation>Version wiederherstellen</translation>
    </message>
    <message numerus="yes">
        <source>%n files · {size} stay on the destination</source>
        <translation>
            <numerusform>%n Datei · {size} bleiben am Ziel</numerusform>
            <numerusform>%n Dateien · {size} bleiben am Ziel</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files are also part of other versions and stay where they are.</source>
        <translation>
            <numerusform>%n Datei gehört auch zu anderen Versionen und bleibt, wo sie ist.</numerusform>
            <numerusform>%n Dateien gehören auch zu anderen Versionen und bleiben, wo sie sind.</numerusform>
        </translation>
    </message>
</context>
</TS>
