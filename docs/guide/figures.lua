-- pandoc filter for the HTML guide: a picture on a line of its own becomes
-- a figure with its description below it as the caption.
function Para(el)
  if #el.content == 1 and el.content[1].t == "Image" then
    local img = el.content[1]
    return pandoc.Div({pandoc.Para({img}), pandoc.Div({pandoc.Para(img.caption)}, pandoc.Attr("", {"caption"}))},
                      pandoc.Attr("", {"figure"}))
  end
end
