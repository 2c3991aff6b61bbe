<!-- The text pane's stylesheet: how the full-text window shows a book. -->
<sheet>

<!-- Values shared by the block elements. -->
<group name="Block">
  <break-before>line</break-before>
  <break-after>line</break-after>
</group>
<group name="Heading">
  <font-weight>bold</font-weight>
  <break-before>line</break-before>
  <break-after>line</break-after>
  <space-before>10</space-before>
  <space-after>4</space-after>
</group>

<!-- What every element starts from. -->
<style name="#DEFAULT">
  <font-family>times</font-family>
  <font-size>12</font-size>
  <line-spacing>14</line-spacing>
  <foreground>black</foreground>
  <left-indent>12</left-indent>
  <right-indent>12</right-indent>
</style>

<!-- Pseudo-elements: query hits, annotations, tags and generated text. -->
<style name="#query">
  <foreground>red</foreground>
  <font-video>inverse</font-video>
</style>
<style name="#annot">
  <foreground>blue</foreground>
  <font-slant>italic</font-slant>
</style>
<style name="#toc-annot">
  <foreground>blue</foreground>
  <font-size>-=2</font-size>
</style>
<style name="#tags">
  <font-family>courier</font-family>
  <font-size>10</font-size>
  <foreground>purple</foreground>
</style>
<style name="#text-before">
  <font-weight>bold</font-weight>
</style>
<style name="#text-after">
  <font-weight>medium</font-weight>
</style>

<!-- The book's elements. -->
<style name="TITLE" group="Heading">
  <font-size>+=6</font-size>
  <line-spacing>+=6</line-spacing>
  <justification>center</justification>
</style>
<style name="CHAPTER,TITLE" group="Heading">
  <font-size>+=4</font-size>
  <line-spacing>+=4</line-spacing>
  <text-before>CNUM(PARENT()). </text-before>
</style>
<style name="SECT,TITLE" group="Heading">
  <font-size>+=2</font-size>
  <line-spacing>+=2</line-spacing>
</style>
<style name="CHAPTER" group="Block">
  <icon-position>left</icon-position>
  <icon-type>chapter</icon-type>
</style>
<style name="SECT" group="Block"></style>
<style name="PARA" group="Block">
  <space-before>6</space-before>
  <first-indent>12</first-indent>
</style>
<style name="P" group="Block">
  <space-before>6</space-before>
</style>
<style name="LIST" group="Block">
  <left-indent>+=18</left-indent>
</style>
<style name="ITEM" group="Block">
  <text-before>- </text-before>
</style>
<style name="EMPH">
  <font-slant>italic</font-slant>
</style>
<style name="PRE" group="Block">
  <font-family>courier</font-family>
  <justification>verbatim</justification>
</style>
<style name="FIGURE" group="Block">
  <icon-position>inline</icon-position>
  <icon-type>figure</icon-type>
  <script>zop-raster</script>
</style>
<style name="TABLE" group="Block">
  <icon-position>inline</icon-position>
  <icon-type>table</icon-type>
  <script>zop-table</script>
</style>
<style name="FOOTNOTE">
  <hide>all</hide>
  <icon-position>inline</icon-position>
  <icon-type>footnote</icon-type>
  <script>zop-footnote</script>
</style>
<style name="XREF">
  <foreground>blue</foreground>
  <score>under</score>
  <script>zop-link</script>
</style>
</sheet>
