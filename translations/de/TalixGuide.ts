<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TalixGuide</name>
    <message>
        <source>What the assessment measures</source>
        <translation>Was die Bewertung misst</translation>
    </message>
    <message>
        <source>TALIX judges every subframe against the sky it was actually exposed against: light pollution at your site, the moon, twilight, and how high the target stood. Out of that comes one question per frame — was this exposure worth taking through this filter at this moment.</source>
        <translation>TALIX beurteilt jedes Einzelbild am Himmel, gegen den es tatsächlich belichtet wurde: Lichtverschmutzung am Ort, Mond, Dämmerung und wie hoch das Ziel stand. Daraus ergibt sich je Bild eine Frage – hat sich diese Belichtung durch diesen Filter in diesem Moment gelohnt.</translation>
    </message>
    <message>
        <source>It answers per filter line, not per frame. A duo narrowband subframe carries two signals of different quality: under a bright moon the O III channel floods while H-alpha still holds up. One flag for the whole frame cannot say that, so each line gets its own verdict.</source>
        <translation>Die Antwort gilt je Filterlinie, nicht je Bild. Ein Duo-Schmalband-Einzelbild trägt zwei Signale unterschiedlicher Güte: Bei hellem Mond läuft der O-III-Kanal voll, während H-alpha noch trägt. Ein Kennzeichen für das ganze Bild kann das nicht ausdrücken, darum bekommt jede Linie ihr eigenes Urteil.</translation>
    </message>
    <message>
        <source>The two thresholds it compares against</source>
        <translation>Die beiden Schwellen, mit denen sie vergleicht</translation>
    </message>
    <message>
        <source>A verdict is a comparison: the sky brightness inside the filter's own band against a threshold — one for broadband, one for narrowband. Both are yours to set, and a bright site needs different numbers from a dark one.</source>
        <translation>Ein Urteil ist ein Vergleich: die Himmelshelligkeit im eigenen Band des Filters gegen eine Schwelle – eine für Breitband, eine für Schmalband. Beide legen Sie fest, und ein heller Ort braucht andere Werte als ein dunkler.</translation>
    </message>
    <message>
        <source>Analysis profiles sit beside them. They are what a single night can be judged differently by, without touching the thresholds every other night was judged against.</source>
        <translation>Daneben stehen Analyseprofile. Mit ihnen lässt sich eine einzelne Nacht anders beurteilen, ohne die Schwellen anzutasten, nach denen alle anderen Nächte beurteilt wurden.</translation>
    </message>
    <message>
        <source>Before the night: the planner</source>
        <translation>Vor der Nacht: die Planung</translation>
    </message>
    <message>
        <source>The same model, run forwards. For a target and a filter it works out how many usable minutes a night holds, so an evening can be chosen rather than discovered.</source>
        <translation>Dasselbe Modell, vorwärts gerechnet. Für ein Ziel und einen Filter ermittelt es, wie viele nutzbare Minuten eine Nacht bietet – so lässt sich ein Abend wählen, statt ihn erst im Nachhinein zu entdecken.</translation>
    </message>
    <message>
        <source>It reads your sites and your described filters, which is why both have to be there before it says anything useful.</source>
        <translation>Es liest Ihre Orte und Ihre beschriebenen Filter; deshalb müssen beide vorhanden sein, bevor es Brauchbares sagt.</translation>
    </message>
    <message>
        <source>After the night: the verdict per frame</source>
        <translation>Nach der Nacht: das Urteil je Bild</translation>
    </message>
    <message>
        <source>Every light in the archive gains a verdict, and every integration figure splits in two: recorded, and usable. A project that read twelve hours may read nine hours usable, and the difference is exactly the material that was exposed against a sky too bright for its filter.</source>
        <translation>Jedes Light im Archiv erhält ein Urteil, und jede Integrationszahl teilt sich in zwei: aufgenommen und nutzbar. Ein Projekt mit zwölf Stunden kann neun nutzbare Stunden haben; der Unterschied ist genau das Material, das gegen einen für seinen Filter zu hellen Himmel belichtet wurde.</translation>
    </message>
    <message>
        <source>A verdict you make by hand always outranks a computed one, and is never overwritten by a later run.</source>
        <translation>Ein von Hand gefälltes Urteil hat immer Vorrang vor einem berechneten und wird von einem späteren Lauf nie überschrieben.</translation>
    </message>
    <message>
        <source>What you can do with a verdict</source>
        <translation>Was Sie mit einem Urteil tun können</translation>
    </message>
    <message>
        <source>Judging and acting are two steps. Quarantine is where excluded material is set aside without being deleted, and the stacking plan on a project is where a reviewed selection is kept — a list of frames that survives being re-judged.</source>
        <translation>Beurteilen und Handeln sind zwei Schritte. In der Quarantäne wird ausgeschlossenes Material beiseitegelegt, ohne gelöscht zu werden, und im Stacking-Plan eines Projekts wird eine geprüfte Auswahl festgehalten – eine Bildliste, die eine neue Beurteilung übersteht.</translation>
    </message>
    <message>
        <source>Nothing here moves or removes a file on its own.</source>
        <translation>Nichts davon verschiebt oder entfernt von sich aus eine Datei.</translation>
    </message>
    <message>
        <source>Switching it off keeps everything</source>
        <translation>Ausschalten behält alles</translation>
    </message>
    <message>
        <source>Turning the assessment off hides the five surfaces it brought and leaves every stored verdict exactly where it is. Switching it back on restores the numbers that were there rather than asking for a fresh run.</source>
        <translation>Das Ausschalten der Bewertung blendet die fünf Bereiche aus, die sie mitbringt, und lässt jedes gespeicherte Urteil genau, wie es ist. Nach dem Wiedereinschalten sind die Zahlen von vorher wieder da, ohne neuen Lauf.</translation>
    </message>
    <message>
        <source>This walk sits in the navigation above Settings for as long as the assessment is on, and can be reopened whenever you like.</source>
        <translation>Diese Einführung steht in der Navigation über den Einstellungen, solange die Bewertung eingeschaltet ist, und lässt sich jederzeit wieder öffnen.</translation>
    </message>
</context>
</TS>
